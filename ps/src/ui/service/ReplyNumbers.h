#pragma once
// Numbers in the web services' JSON replies are outside input. Every one that becomes an int
// goes through here: a double beyond int's range, or not finite, converts to nothing instead
// of to whatever the processor makes of it.
#include <optional>

class QJsonValue;

enum class ReplyRounding {
  Nearest,  // to the nearest integer, halves away from zero
  Exact,    // only a number without a fraction
};

// d as an int; nothing when d is not finite, lies outside int's range or, for Exact, has a
// fraction.
std::optional<int> replyInt(double d, ReplyRounding rounding);

// A JSON number as an int by the same rule; with strings, a string holding a number as well.
// Nothing for any other value.
std::optional<int> replyInt(const QJsonValue& v, ReplyRounding rounding, bool strings = false);
