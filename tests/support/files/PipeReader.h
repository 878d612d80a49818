#pragma once

#include <QFile>
#include <QString>

#include <chrono>
#include <future>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace quill::test {

// Runs `read`, which may meet the named pipe at `pipe`, on a worker: its
// result, or none when it still waited after a generous deadline. A read that
// waits is then released (a writer comes and goes), so that a fault fails the
// test instead of hanging it.
template<typename Read>
auto readBesidePipe(const QString &pipe, Read read) -> std::optional<decltype(read())>
{
    std::future<decltype(read())> result = std::async(std::launch::async, std::move(read));
    if (result.wait_for(std::chrono::seconds(20)) == std::future_status::ready)
        return result.get();
    if (const int writer = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); writer >= 0)
        ::close(writer);
    result.wait();
    return std::nullopt;
}

} // namespace quill::test
