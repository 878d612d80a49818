#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace quill {

// One case of an enumeration and the raw value it is stored and exchanged as.
template<class E>
struct EnumCase {
    E value;
    std::u16string_view raw;
};

// Every case of an enumeration with its raw value, in declaration order. An
// enumeration takes part by declaring, next to itself, a function found by
// argument-dependent lookup that returns its table:
//
//   enum class ServiceMode { quillCard, customKey };
//   inline constexpr EnumTable<ServiceMode, 2> kServiceModeCases{{
//       {ServiceMode::quillCard, u"quillCard"}, {ServiceMode::customKey, u"customKey"}}};
//   constexpr const auto &enumCases(ServiceMode) { return kServiceModeCases; }
//
// rawValue and fromRawValue<E> then work for it, and json::ObjectReader can
// decode a member of it.
template<class E, std::size_t N>
using EnumTable = std::array<EnumCase<E>, N>;

template<class E>
concept RawValueEnum = std::is_enum_v<E> && requires(E e) { enumCases(e).size(); };

template<RawValueEnum E>
constexpr const auto &enumCasesOf()
{
    return enumCases(E{});
}

// Every case in declaration order.
template<RawValueEnum E>
const QList<E> &allCases()
{
    static const QList<E> all = [] {
        QList<E> list;
        for (const auto &entry : enumCasesOf<E>())
            list.append(entry.value);
        return list;
    }();
    return all;
}

// The raw value of a case. A value outside the table (a cast from a stored
// integer) gives the empty string.
template<RawValueEnum E>
QString rawValue(E value)
{
    for (const auto &entry : enumCasesOf<E>()) {
        if (entry.value == value)
            return QString::fromUtf16(entry.raw.data(), qsizetype(entry.raw.size()));
    }
    return {};
}

// The case whose raw value equals `raw` exactly (case-sensitive), if any.
template<RawValueEnum E>
std::optional<E> fromRawValue(QStringView raw)
{
    for (const auto &entry : enumCasesOf<E>()) {
        if (QStringView(entry.raw.data(), qsizetype(entry.raw.size())) == raw)
            return entry.value;
    }
    return std::nullopt;
}

} // namespace quill
