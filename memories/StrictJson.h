/*
 * Turns JSON text into a tree of JsonValue nodes by recursive descent, or into a message that says
 * where the text breaks the rules. read resets the position and line count, value picks a branch
 * from the first character, and object and array call value again one level deeper. All of them
 * share the cursor at, which each moves past what it has taken, and the first failure passes
 * straight up through every caller. Numbers are not converted and names are not looked up here;
 * that is left to whoever walks the tree.
 */
#pragma once
// A small, strict JSON reader for the bank's JSON form. It keeps what a
// general parser loses: numbers as their text (so an integer beyond 64 bits
// is seen as such, not wrapped), members in order with duplicates, and where
// each value stands. It takes exactly one JSON value, refuses nesting deeper
// than maxJsonDepth before going deeper, and refuses anything after the value
// but white space.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace talvane
{

// The outermost value counts as level 1, so 64 nested arrays are read and the 65th '[' is refused.
// This bounds the recursion and with it the stack that a broken text can use.
constexpr int maxJsonDepth = 64;

// Declared ahead because the two types contain each other; a vector may name the incomplete type
// as long as it is complete before the vector is used.
struct JsonMember;

// Only the fields that go with type have meaning; the others keep their defaults. A number such as
// 18446744073709551616, one more than 64 bits can hold, still shows all its digits in text.
struct JsonValue
{
    enum class Type
    {
        null,
        boolean,
        number,
        string,
        array,
        object
    };
    Type type = Type::null;
    bool boolean = false;
    std::string text; // number: its text as written; string: its characters (UTF-8)
    std::vector<JsonValue> elements;
    std::vector<JsonMember> members; // in the order written, duplicates kept
    size_t line = 1;                 // where the value starts
};

struct JsonMember
{
    std::string name;
    JsonValue value;
};

// One reader can take several texts in turn, since read resets its state. It holds only a view of
// the source, which must stay alive during the call, while the strings in the result are copies.
// After a failure the result may be partly filled and should not be used.
class StrictJsonReader
{
public:
    // The value of the whole text; false with a message ("... at line 3,
    // column 7") when it is not one strict JSON value.
    bool read(std::string_view source, JsonValue& result, std::string& error)
    {
        text = source;
        at = 0;
        line = 1;
        lineStart = 0;
        message.clear();
        if (text.substr(0, 3) == "\xef\xbb\xbf") // a byte order mark
            at = 3;
        skipSpace();
        if (!value(result, 1))
        {
            error = message;
            return false;
        }
        skipSpace();
        if (at != text.size())
        {
            failHere("text after the end of the JSON value");
            error = message;
            return false;
        }
        return true;
    }

private:
    std::string_view text;
    size_t at = 0, line = 1, lineStart = 0;
    std::string message;

    // Keeps the first message and returns false, so callers can fail in one statement. With at 16
    // and lineStart 10 it reports column 7. Columns count bytes, so a two-byte UTF-8 character
    // counts as two.
    bool failHere(const std::string& what)
    {
        if (message.empty())
            message =
                what + " at line " + std::to_string(line) + ", column " + std::to_string(at - lineStart + 1);
        return false;
    }

    // The one place that counts lines. That is enough, because strings refuse raw control
    // characters, so an accepted line feed can stand only between tokens. A CR LF pair counts
    // once, by its LF.
    void skipSpace()
    {
        while (at < text.size())
        {
            const char c = text[at];
            if (c == '\n')
            {
                ++line;
                lineStart = at + 1;
            }
            else if (c != ' ' && c != '\t' && c != '\r')
                return;
            ++at;
        }
    }

    bool value(JsonValue& out, int depth)
    {
        out = JsonValue();
        out.line = line;
        if (at >= text.size())
            return failHere("the JSON ends where a value belongs");
        const char c = text[at];
        if (c == '{' || c == '[')
        {
            // Checked at the opening bracket, before going deeper. A plain number inside the 64th
            // level has depth 65 and is still accepted.
            if (depth > maxJsonDepth)
                return failHere("nesting deeper than " + std::to_string(maxJsonDepth) + " levels");
            return c == '{' ? object(out, depth) : array(out, depth);
        }
        if (c == '"')
        {
            out.type = JsonValue::Type::string;
            return string(out.text);
        }
        if (c == '-' || (c >= '0' && c <= '9'))
        {
            out.type = JsonValue::Type::number;
            return number(out.text);
        }
        for (const auto& [word, type, truth] : {std::tuple{"true", JsonValue::Type::boolean, true},
                                                std::tuple{"false", JsonValue::Type::boolean, false},
                                                std::tuple{"null", JsonValue::Type::null, false}})
        {
            const std::string_view w(word);
            // Compares only the length of the word, so 'trueish' is first read as true and the
            // caller then refuses the 'ish' that follows.
            if (text.substr(at, w.size()) == w)
            {
                at += w.size();
                out.type = type;
                out.boolean = truth;
                return true;
            }
        }
        return failHere("an unexpected character '" + printable(c) + "'");
    }

    // The unsigned cast keeps bytes from 0x80 up to two hex digits; where char is signed, 0xc3
    // would otherwise print as ffffffc3.
    static std::string printable(char c)
    {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7f)
            return std::string(1, c);
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", u);
        return hex;
    }

    // Expects at on '{' and leaves it after the matching '}'. A comma leads back to the top of the
    // loop, where a quoted name is required, so {"a":1,} fails.
    bool object(JsonValue& out, int depth)
    {
        out.type = JsonValue::Type::object;
        ++at; // {
        skipSpace();
        if (at < text.size() && text[at] == '}')
        {
            ++at;
            return true;
        }
        for (;;)
        {
            JsonMember member;
            if (at >= text.size() || text[at] != '"')
                return failHere("a member name in double quotes expected");
            if (!string(member.name))
                return false;
            skipSpace();
            if (at >= text.size() || text[at] != ':')
                return failHere("':' expected after a member name");
            ++at;
            skipSpace();
            if (!value(member.value, depth + 1))
                return false;
            out.members.push_back(std::move(member));
            skipSpace();
            if (at < text.size() && text[at] == ',')
            {
                ++at;
                skipSpace();
                continue;
            }
            if (at < text.size() && text[at] == '}')
            {
                ++at;
                return true;
            }
            return failHere("',' or '}' expected");
        }
    }

    bool array(JsonValue& out, int depth)
    {
        out.type = JsonValue::Type::array;
        ++at; // [
        skipSpace();
        if (at < text.size() && text[at] == ']')
        {
            ++at;
            return true;
        }
        for (;;)
        {
            // The element is added first and then filled in place. The reference stays valid
            // because deeper calls grow other vectors, not this one. After a trailing comma, value
            // meets ']' and refuses it.
            out.elements.emplace_back();
            if (!value(out.elements.back(), depth + 1))
                return false;
            skipSpace();
            if (at < text.size() && text[at] == ',')
            {
                ++at;
                skipSpace();
                continue;
            }
            if (at < text.size() && text[at] == ']')
            {
                ++at;
                return true;
            }
            return failHere("',' or ']' expected");
        }
    }

    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
    bool number(std::string& out)
    {
        const size_t start = at;
        const auto digits = [this]
        {
            const size_t from = at;
            while (at < text.size() && text[at] >= '0' && text[at] <= '9')
                ++at;
            return at - from;
        };
        if (text[at] == '-')
            ++at;
        const size_t integerStart = at;
        const size_t integerDigits = digits();
        // Takes 0 and -0 but refuses 01, a lone minus sign and a minus sign followed by a point.
        if (integerDigits == 0 || (integerDigits > 1 && text[integerStart] == '0'))
            return failHere("a malformed number");
        if (at < text.size() && text[at] == '.')
        {
            ++at;
            if (digits() == 0)
                return failHere("a malformed number");
        }
        if (at < text.size() && (text[at] == 'e' || text[at] == 'E'))
        {
            ++at;
            if (at < text.size() && (text[at] == '+' || text[at] == '-'))
                ++at;
            if (digits() == 0)
                return failHere("a malformed number");
        }
        out.assign(text.substr(start, at - start));
        return true;
    }

    // Expects at just after the u. The length is tested before the loop, so each step can index
    // the text directly. The digits 00e9 build up as 0, 0, 0xe, 0xe9.
    bool hexDigits(uint32_t& code)
    {
        code = 0;
        if (at + 4 > text.size())
            return failHere("a \\u escape cut short");
        for (int i = 0; i < 4; ++i)
        {
            const char c = text[at++];
            code <<= 4;
            if (c >= '0' && c <= '9')
                code |= static_cast<uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                code |= static_cast<uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                code |= static_cast<uint32_t>(c - 'A' + 10);
            else
                return failHere("a malformed \\u escape");
        }
        return true;
    }

    // Writes one to four bytes by the size of the code: 0xe9 becomes c3 a9 and 0x1f600 becomes f0
    // 9f 98 80. It does not test for surrogates, as string has already refused or joined them.
    static void appendUtf8(std::string& out, uint32_t code)
    {
        if (code < 0x80)
            out += static_cast<char>(code);
        else if (code < 0x800)
        {
            out += static_cast<char>(0xc0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3f));
        }
        else if (code < 0x10000)
        {
            out += static_cast<char>(0xe0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (code & 0x3f));
        }
        else
        {
            out += static_cast<char>(0xf0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (code & 0x3f));
        }
    }

    bool string(std::string& out)
    {
        ++at; // "
        out.clear();
        while (at < text.size())
        {
            const char c = text[at];
            if (c == '"')
            {
                ++at;
                return true;
            }
            // Without the cast, the bytes of non-ASCII UTF-8 characters would be negative where
            // char is signed and would be refused here.
            if (static_cast<unsigned char>(c) < 0x20)
                return failHere("a control character inside a string");
            if (c != '\\')
            {
                out += c;
                ++at;
                continue;
            }
            // A backslash as the very last character leaves the loop and is reported as an
            // unclosed string.
            if (++at >= text.size())
                break;
            const char escape = text[at++];
            switch (escape)
            {
                case '"':
                case '\\':
                case '/':
                    out += escape;
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u':
                {
                    uint32_t code = 0;
                    if (!hexDigits(code))
                        return false;
                    if (code >= 0xdc00 && code <= 0xdfff)
                        return failHere("a lone low surrogate in a \\u escape");
                    if (code >= 0xd800 && code <= 0xdbff)
                    {
                        uint32_t low = 0;
                        // hexDigits has just taken four characters that were there, so at is at
                        // most the text size and substr cannot throw.
                        if (text.substr(at, 2) != "\\u")
                            return failHere("a high surrogate without its low half");
                        at += 2;
                        if (!hexDigits(low))
                            return false;
                        if (low < 0xdc00 || low > 0xdfff)
                            return failHere("a high surrogate without its low half");
                        // Each half gives 10 bits: d83d and de00 make 0x10000 + 0xf400 + 0x200 =
                        // 0x1f600. The largest pair gives 0x10ffff, which still fits four UTF-8
                        // bytes.
                        code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
                    }
                    appendUtf8(out, code);
                    break;
                }
                default:
                    // Steps back so that the reported column is that of the unknown letter and not
                    // the one after it.
                    --at;
                    return failHere("an unknown escape '\\" + printable(escape) + "'");
            }
        }
        return failHere("a string without its closing '\"'");
    }
};

} // namespace talvane
