#include "scheduler/table_text.h"

#include <cstring>
#include <new>

#include "platform/platform.h"
#include "scheduler/character_classes.h"

namespace {

// What NextCharacter gives for bytes that are no character of the encoding.
constexpr uint32_t kMalformed = 0xFFFFFFFF;

// Reads the characters of a table's text one at a time.
struct Reader {
    const unsigned char* at;
    const unsigned char* end;
    TableEncoding encoding;
};

uint32_t UnitAt(const Reader& reader, const unsigned char* at)
{
    return reader.encoding == TableEncoding::Utf16BigEndian ? static_cast<uint32_t>(at[0] << 8 | at[1])
                                                            : static_cast<uint32_t>(at[1] << 8 | at[0]);
}

// A character of UTF-16: one unit, or a high and a low surrogate.
uint32_t NextUtf16Character(Reader* reader)
{
    if (reader->end - reader->at < 2) {
        reader->at = reader->end;
        return kMalformed;  // a last odd byte
    }
    uint32_t unit = UnitAt(*reader, reader->at);
    reader->at += 2;
    if (unit >= 0xDC00 && unit < 0xE000) {
        return kMalformed;
    }
    if (unit >= 0xD800 && unit < 0xDC00) {
        if (reader->end - reader->at < 2) {
            return kMalformed;
        }
        uint32_t low = UnitAt(*reader, reader->at);
        if (low < 0xDC00 || low >= 0xE000) {
            return kMalformed;  // the unit after it is read for itself
        }
        reader->at += 2;
        return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    return unit;
}

// A character of UTF-8 as RFC 3629 has it: the shortest form, no surrogate,
// nothing beyond U+10FFFF. A byte that begins no such sequence is malformed
// by itself, and the reading goes on after it.
uint32_t NextUtf8Character(Reader* reader)
{
    const unsigned char* p = reader->at;
    uint32_t lead = *p;
    reader->at = p + 1;
    if (lead < 0x80) {
        return lead;
    }
    int more = 0;
    unsigned char low = 0x80;  // the range of the byte after the lead
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        more = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        more = 2;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        more = 3;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return kMalformed;
    }
    if (reader->end - p <= more || p[1] < low || p[1] > high) {
        return kMalformed;
    }
    uint32_t code = lead & (0x3F >> more);
    for (int i = 1; i <= more; ++i) {
        if (p[i] < 0x80 || p[i] > 0xBF) {
            return kMalformed;
        }
        code = code << 6 | (p[i] & 0x3F);
    }
    reader->at = p + 1 + more;
    return code;
}

uint32_t NextCharacter(Reader* reader)
{
    return reader->encoding == TableEncoding::Utf8 ? NextUtf8Character(reader) : NextUtf16Character(reader);
}

// FNV-1a of 64 bits, folded on.
constexpr uint64_t kDigestStart = 14695981039346656037ull;
uint64_t Fold(uint64_t digest, const unsigned char* bytes, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        digest = (digest ^ bytes[i]) * 1099511628211ull;
    }
    return digest;
}

// The same test as the entry syntax's for a comment: the first character
// that does not separate time fields is a comment character.
bool IsComment(const char* line, size_t length)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(line);
    const unsigned char* end = p + length;
    while (p < end && IsOfClass(*p, kFieldSeparator)) {
        ++p;
    }
    return p < end && IsOfClass(*p, kCommentCharacter);
}

// The converted text, written at its end; its memory grows as it must.
class Writer {
public:
    explicit Writer(ContentBuffer* buffer) : buffer_(buffer) {}

    // Room for `more` bytes after the `used` ones; false when it cannot be had.
    bool MakeRoom(size_t more)
    {
        if (used + more <= buffer_->capacity) {
            return true;
        }
        size_t capacity = used + more + (used + more) / 2;
        char* data = new (std::nothrow) char[capacity];
        if (data == nullptr) {
            return false;
        }
        if (used > 0) {
            std::memcpy(data, buffer_->data, used);
        }
        delete[] buffer_->data;
        buffer_->data = data;
        buffer_->capacity = capacity;
        return true;
    }

    char* At(size_t offset) { return buffer_->data + offset; }
    char* End() { return At(used); }

    size_t used = 0;

private:
    ContentBuffer* buffer_;
};

// One line under way: its characters gathered as UTF-16 and written a piece
// at a time.
struct Line {
    uint32_t number = 1;
    size_t start = 0;  // where its text begins in the converted text
    const unsigned char* raw = nullptr;
    bool exact = true;
    char16_t piece[kCodePagePieceUnits];
    size_t units = 0;
};

bool WritePiece(Line* line, Writer* out)
{
    if (line->units == 0) {
        return true;
    }
    if (!out->MakeRoom(line->units * kMaxCodePageBytesPerUnit)) {
        return false;
    }
    bool exact = true;
    out->used += PlatformWriteInCodePage(line->piece, line->units, out->End(), &exact);
    line->exact = line->exact && exact;
    line->units = 0;
    return true;
}

bool AddCharacter(Line* line, Writer* out, uint32_t code)
{
    if (line->units + 2 > kCodePagePieceUnits && !WritePiece(line, out)) {
        return false;
    }
    if (code < 0x10000) {
        line->piece[line->units++] = static_cast<char16_t>(code);
    } else {
        line->piece[line->units++] = static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
        line->piece[line->units++] = static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    }
    return true;
}

// The end of the line's text, at `rawEnd` in the table's bytes: a line that
// could not be written exactly is taken back, unless it is a comment.
bool EndLine(Line* line, const unsigned char* rawEnd, Writer* out, ConvertedTable* table)
{
    if (!WritePiece(line, out)) {
        return false;
    }
    if (!line->exact && !IsComment(out->At(line->start), out->used - line->start)) {
        out->used = line->start;
        // After a CR of its own, an empty line would make that CR and the LF
        // that ends this line one line end, and every line after it would
        // have the number of the one before; a blank keeps them apart.
        if (line->start > 0 && *out->At(line->start - 1) == '\r') {
            if (!out->MakeRoom(1)) {
                return false;
            }
            *out->End() = ' ';
            ++out->used;
        }
        table->unconverted.push_back(line->number);
        unsigned char number[4] = {
            static_cast<unsigned char>(line->number), static_cast<unsigned char>(line->number >> 8),
            static_cast<unsigned char>(line->number >> 16), static_cast<unsigned char>(line->number >> 24)};
        table->digest =
            Fold(Fold(table->digest, number, sizeof number), line->raw, static_cast<size_t>(rawEnd - line->raw));
    }
    return true;
}

size_t MarkLength(TableEncoding encoding)
{
    switch (encoding) {
    case TableEncoding::Ansi:
        return 0;
    case TableEncoding::Utf8:
        return 3;
    case TableEncoding::Utf16LittleEndian:
    case TableEncoding::Utf16BigEndian:
        break;
    }
    return 2;
}

}  // namespace

TableEncoding TableEncodingOf(const char* content, size_t length)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(content);
    if (length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        return TableEncoding::Utf16LittleEndian;
    }
    if (length >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        return TableEncoding::Utf16BigEndian;
    }
    if (length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        return TableEncoding::Utf8;
    }
    return TableEncoding::Ansi;
}

size_t LengthToLastLineEnd(const char* content, size_t length)
{
    TableEncoding encoding = TableEncodingOf(content, length);
    size_t mark = MarkLength(encoding);
    if (encoding == TableEncoding::Utf16LittleEndian || encoding == TableEncoding::Utf16BigEndian) {
        Reader reader{reinterpret_cast<const unsigned char*>(content), nullptr, encoding};
        for (size_t end = mark + (length - mark) / 2 * 2; end > mark; end -= 2) {
            uint32_t unit = UnitAt(reader, reader.at + end - 2);
            if (unit == '\r' || unit == '\n') {
                return end;
            }
        }
        return mark;
    }
    // In UTF-8 as in the ANSI code pages a byte of CR or LF is nothing else.
    while (length > mark && content[length - 1] != '\r' && content[length - 1] != '\n') {
        --length;
    }
    return length;
}

bool ConvertTableText(const char* content, size_t length, TableEncoding encoding, ConvertedTable* table)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(content);
    size_t mark = MarkLength(encoding);
    Reader reader{bytes + mark, bytes + length, encoding};
    table->length = 0;
    table->unconverted.clear();
    table->digest = kDigestStart;
    Writer out(&table->text);
    // Room for as many bytes as the table has: what most tables take, UTF-16
    // ones half of it.
    if (!out.MakeRoom(length)) {
        return false;
    }
    Line line;
    line.raw = reader.at;
    while (reader.at < reader.end) {
        const unsigned char* before = reader.at;
        uint32_t code = NextCharacter(&reader);
        if (code == kMalformed) {
            line.exact = false;
            continue;
        }
        if (code != '\r' && code != '\n') {
            if (!AddCharacter(&line, &out, code)) {
                return false;
            }
            continue;
        }
        if (!EndLine(&line, before, &out, table) || !out.MakeRoom(2)) {
            return false;
        }
        *out.End() = static_cast<char>(code);
        ++out.used;
        // The LF of a CR LF ends no line of its own.
        Reader next = reader;
        if (code == '\r' && next.at < next.end && NextCharacter(&next) == '\n') {
            reader = next;
            *out.End() = '\n';
            ++out.used;
        }
        ++line.number;
        line.start = out.used;
        line.raw = reader.at;
        line.exact = true;
    }
    if (!EndLine(&line, reader.end, &out, table)) {
        return false;
    }
    table->length = out.used;
    return true;
}

const char* TableTextOf(const char* content, size_t* length, ConvertedTable* converted)
{
    TableEncoding encoding = TableEncodingOf(content, *length);
    if (encoding == TableEncoding::Ansi) {
        return content;
    }
    if (!ConvertTableText(content, *length, encoding, converted)) {
        return nullptr;
    }
    *length = converted->length;
    return converted->text.data;
}

TableContent ReadTableText(FileHandle table, ContentBuffer* content, ConvertedTable* converted, const char** text,
                           size_t* length, uint64_t* size)
{
    *text = nullptr;
    *length = 0;
    TableContent read = ReadTableContent(table, content, length, size);
    if (read != TableContent::Read) {
        return read;
    }
    *text = TableTextOf(content->data, length, converted);
    return *text != nullptr ? TableContent::Read : TableContent::Unreadable;
}

void ReleaseConvertedTable(ConvertedTable* table)
{
    ReleaseContentBuffer(&table->text);
    table->length = 0;
    table->unconverted.clear();
    table->unconverted.shrink_to_fit();
}

const char* EncodingName(TableEncoding encoding)
{
    switch (encoding) {
    case TableEncoding::Ansi:
        break;
    case TableEncoding::Utf8:
        return "UTF-8";
    case TableEncoding::Utf16LittleEndian:
        return "UTF-16 LE";
    case TableEncoding::Utf16BigEndian:
        return "UTF-16 BE";
    }
    return "ANSI";
}
