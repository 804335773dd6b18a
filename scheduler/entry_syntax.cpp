#include "scheduler/entry_syntax.h"

#include <cstdint>
#include <cstring>

#include "scheduler/character_classes.h"

namespace {

// Each time field and the command is a run of consecutive bytes of the line;
// the parse keeps where each run lies and copies them out only when the whole
// line has turned out to be an entry.
struct Span {
    const unsigned char* begin;
    size_t length;
};

// Phase 1: any byte that is neither a field nor a comment character closes the
// open field; runs of such bytes separate fields. Returns the position after
// the byte that closed the fourth field, or nullptr and why not.
const unsigned char* ParseTimeFields(const unsigned char* p, Span (&fields)[kTimeFieldCount], EntryProblem* problem)
{
    for (int collected = 0; collected < kTimeFieldCount; ++collected) {
        while (!IsOfClass(*p, kFieldCharacter | kCommentCharacter | kEndOfLine)) {
            ++p;
        }
        const unsigned char* begin = p;
        while (IsOfClass(*p, kFieldCharacter)) {
            ++p;
        }
        // A comment character, or the end of the line, before the field is
        // closed by a separator: not an entry.
        if (IsOfClass(*p, kCommentCharacter)) {
            *problem = collected == 0 && p == begin ? EntryProblem::Comment : EntryProblem::CommentBeforeCommand;
            return nullptr;
        }
        if (IsOfClass(*p, kEndOfLine)) {
            *problem = collected == kTimeFieldCount - 1 && p != begin ? EntryProblem::FourthFieldNotClosed
                                                                      : EntryProblem::TooFewFields;
            return nullptr;
        }
        size_t length = static_cast<size_t>(p - begin);
        if (length > kMaxFieldTextLength) {
            *problem = EntryProblem::FieldTooLong;
            return nullptr;
        }
        fields[collected] = {begin, length};
        ++p;  // the separator that closed the field
    }
    return p;
}

// Phase 2: bytes that are neither command characters nor the quote are
// skipped until the command begins; a quote before it opens quoting. The
// command is then one word of command characters, or, quoted, everything up
// to the closing quote, a comment character or the end of the line.
EntryProblem ParseCommand(const unsigned char* p, Span* command, bool* quoted)
{
    *quoted = false;
    for (;; ++p) {
        if (IsOfClass(*p, kCommentCharacter)) {
            return EntryProblem::CommentBeforeCommand;
        }
        if (IsOfClass(*p, kEndOfLine)) {
            return EntryProblem::EmptyCommand;
        }
        if (IsOfClass(*p, kCommandCharacter)) {
            break;
        }
        if (IsOfClass(*p, kQuote)) {
            if (*quoted) {
                return EntryProblem::EmptyCommand;  // ""
            }
            *quoted = true;
        } else if (*quoted) {
            break;
        }
    }
    const unsigned char* begin = p;
    size_t length = 0;
    if (*quoted) {
        while (length < kMaxCommandLength && !IsOfClass(p[length], kQuote | kCommentCharacter | kEndOfLine)) {
            ++length;
        }
    } else {
        while (length < kMaxCommandLength && IsOfClass(p[length], kCommandCharacter)) {
            ++length;
        }
    }
    *command = {begin, length};
    return EntryProblem::None;
}

void CopyOut(const Span& span, char* buffer)
{
    std::memcpy(buffer, span.begin, span.length);
    buffer[span.length] = '\0';
}

}  // namespace

bool ParseEntry(const char* line, FieldText (&fields)[kTimeFieldCount], char (&command)[kCommandSize],
                EntryDetails* details)
{
    const unsigned char* text = reinterpret_cast<const unsigned char*>(line);
    Span fieldSpans[kTimeFieldCount];
    Span commandSpan;
    EntryProblem problem = EntryProblem::None;
    bool quoted = false;
    const unsigned char* rest = ParseTimeFields(text, fieldSpans, &problem);
    if (rest != nullptr) {
        problem = ParseCommand(rest, &commandSpan, &quoted);
    }
    if (details != nullptr) {
        details->problem = problem;
        details->quoted = quoted;
        if (problem == EntryProblem::None) {
            details->commandEnd = static_cast<size_t>(commandSpan.begin - text) + commandSpan.length;
            details->closed = quoted && IsOfClass(text[details->commandEnd], kQuote);
        }
    }
    if (problem != EntryProblem::None) {
        return false;
    }
    for (int i = 0; i < kTimeFieldCount; ++i) {
        CopyOut(fieldSpans[i], fields[i]);
    }
    CopyOut(commandSpan, command);
    return true;
}
