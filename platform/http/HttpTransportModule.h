#pragma once

#include "platform/http/HttpTransport.h"
#include "platform/log/Log.h"

#include <QString>

#include <memory>

namespace quill {

// What a program hands the shared module that holds the libcurl transport
// (and brings libcurl with its many libraries only once it is loaded). The
// module and the program come from one build; the version guards against a
// module left behind by another one.
struct HttpTransportModuleArguments {
    static constexpr int kVersion = 1;

    // Where the module's own copy of the logging code sends its lines.
    std::shared_ptr<LogSink> logSink;
    // As CurlHttpTransport::Options::extraCaFile.
    QString extraCaFile;
};

// The module's entry points, by these names.
inline constexpr char kHttpTransportModuleVersionSymbol[] = "quillHttpTransportModuleVersion";
inline constexpr char kHttpTransportModuleCreateSymbol[] = "quillCreateHttpTransport";
using HttpTransportModuleVersion = int();
using HttpTransportModuleCreate = HttpTransport *(const HttpTransportModuleArguments &);

} // namespace quill
