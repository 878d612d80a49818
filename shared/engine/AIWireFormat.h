#pragma once

#include "platform/json/Json.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <expected>
#include <optional>

namespace quill {

// The bodies exchanged with the two kinds of AI service: the Responses API of
// the managed gateway and the Chat Completions API of an own-key service.
// Requests are encoded as compact JSON; absent optional members are left out.
// Answers are decoded strictly: every member is optional (absent or null),
// but a member of the wrong type fails the whole body.

// ---- Responses API (managed gateway) ----

struct ResponsesRequest {
    QString model;
    QString instructions;
    QString input; // one plain string, not a list of messages
    double temperature = 0;
    qint64 maxOutputTokens = 0;

    std::expected<QByteArray, JsonEncodeError> encode() const;
    bool operator==(const ResponsesRequest &) const = default;
};

struct ResponsesOutputContent {
    std::optional<QString> text;
    bool operator==(const ResponsesOutputContent &) const = default;
};

struct ResponsesOutputItem {
    std::optional<QList<ResponsesOutputContent>> content;
    bool operator==(const ResponsesOutputItem &) const = default;
};

struct ResponsesUsage {
    std::optional<qint64> inputTokens;
    std::optional<qint64> outputTokens;
    bool operator==(const ResponsesUsage &) const = default;
};

struct ResponsesResponse {
    std::optional<QList<ResponsesOutputItem>> output;
    std::optional<QString> outputText;
    std::optional<ResponsesUsage> usage;

    static json::Decoded<ResponsesResponse> decode(const QByteArray &body);
    // A non-empty "output_text", else the texts of every content part of
    // every output item, in order, without separators.
    QString text() const;
    bool operator==(const ResponsesResponse &) const = default;
};

// ---- Chat Completions API (own-key services) ----

struct ChatMessage {
    QString role; // "system" or "user"
    QString content;
    bool operator==(const ChatMessage &) const = default;
};

// Ark's switch for its thinking mode; only "disabled" is sent.
struct ResponsesThinking {
    QString type;
    bool operator==(const ResponsesThinking &) const = default;
};

// OpenRouter's reasoning effort; only "none" is sent.
struct ChatReasoning {
    QString effort;
    bool operator==(const ChatReasoning &) const = default;
};

// OpenRouter's routing preference; only "latency" is sent.
struct ChatProviderPreferences {
    QString sort;
    bool operator==(const ChatProviderPreferences &) const = default;
};

struct ChatRequest {
    QString model;
    QList<ChatMessage> messages;
    // Ark's own switch. Some services also take "enable_thinking"; this
    // program never sends it.
    std::optional<ResponsesThinking> thinking;
    std::optional<ChatReasoning> reasoning;
    std::optional<QString> reasoningEffort;
    std::optional<ChatProviderPreferences> provider;
    double temperature = 0;
    // Exactly one of the two carries the token limit.
    std::optional<qint64> maxTokens;
    std::optional<qint64> maxCompletionTokens;

    std::expected<QByteArray, JsonEncodeError> encode() const;
    bool operator==(const ChatRequest &) const = default;
};

struct ChatChoiceMessage {
    std::optional<QString> content;
    bool operator==(const ChatChoiceMessage &) const = default;
};

struct ChatChoice {
    std::optional<ChatChoiceMessage> message;
    bool operator==(const ChatChoice &) const = default;
};

struct ChatUsage {
    std::optional<qint64> promptTokens;
    std::optional<qint64> completionTokens;
    bool operator==(const ChatUsage &) const = default;
};

struct ChatResponse {
    std::optional<QList<ChatChoice>> choices;
    std::optional<ChatUsage> usage;

    static json::Decoded<ChatResponse> decode(const QByteArray &body);
    // The first choice's message content; empty when any step is missing.
    QString text() const;
    bool operator==(const ChatResponse &) const = default;
};

} // namespace quill
