// Field bytes to text and text to field bytes, type by type (see FieldValues.h).
#include <cstring>

#include "dictionary/BFloat.h"
#include "dictionary/CurrencyText.h"
#include "dictionary/FieldBytes.h"
#include "dictionary/FieldDef.h"
#include "dictionary/FieldTextBytes.h"
#include "dictionary/FieldTypes.h"
#include "dictionary/FieldValueHooks.h"
#include "dictionary/FieldValues.h"
#include "dictionary/Formats.h"
#include "dictionary/OrdinaryReal.h"
#include "dictionary/PackedDecimal.h"
#include "expr/Variant.h"

namespace kvx {

using namespace fieldbytes;

namespace {

// Text shown for a calculated field when no formula hook is set or the evaluation fails;
// fieldToText then fits it to the column like any other text.
const char kFormulaErrorText[] = "** Error **";

// The only sizes the integer types convert as text; any other size gives an empty text and rejects
// stores.
bool isIntegerSize(int size) {
    return size == 1 || size == 2 || size == 4 || size == 8;
}

int absolute(int value) {
    return value < 0 ? -value : value;
}

// Significant bits of a Float field's value by its size, 0 for sizes not handled.
int floatPrecision(int size) {
    switch (size) {
        case 4:
            return 24;
        case 8:
            return 53;
        case 10:
            return 64;
        default:
            return 0;
    }
}

// Any size other than 4 or 8 is read as extended; fieldBytesToText only calls this after
// floatPrecision has accepted 4, 8 or 10.
long double readFloatField(const unsigned char* bytes, int size) {
    switch (size) {
        case 4:
            return readSingle(bytes);
        case 8:
            return readDouble(bytes);
        default:
            return readExtended(bytes);
    }
}

// True when text, without white space around it, ends in "-": the display
// form of a negative Decimal, which the real-number fields also accept.
bool endsInMinus(const char* text) {
    // Only the right end is trimmed, so "12.50- " counts; a leading minus is not looked at here.
    Estring trimmed = Estring(text).trimRight();
    return trimmed.length() > 0 && trimmed[trimmed.length() - 1] == '-';
}

Estring fitToColumn(const Estring& text, int width) {
    // A negative width left-aligns: width -6 turns "ab" into "ab" and four blanks, width 6 into
    // four blanks and "ab".
    return width < 0 ? text.padRight(-width, ' ') : text.padLeft(width, ' ');
}

Estring calculatedText(const FieldDef& field, const void* record, bool displayMode) {
    Variant result;
    FieldValueHooks& hooks = fieldValueHooks();
    if (!hooks.evaluateFormula || !hooks.evaluateFormula(field, record, result))
        return kFormulaErrorText;
    // Edit mode passes -1 (free decimals) so the value keeps the decimals the Variant gives it;
    // display mode uses the field's.
    return result.toText(field.displayWidth, displayMode ? field.decimals : -1);
}

bool storeSignedText(const FieldDef& field, unsigned char* bytes, const char* text) {
    int size = field.size;
    if (!isIntegerSize(size)) return false;
    int64_t value = parseInteger(text);
    if (size < 8) {
        // The signed range of size bytes: size 2 gives limit 32768, so -32768 to 32767 pass and
        // 40000 is rejected. Size 8 skips the check, as the shift would overflow.
        int64_t limit = int64_t{1} << (8 * size - 1);
        if (value < -limit || value >= limit) return false;
    }
    writeUnsigned(bytes, size, static_cast<uint64_t>(value));
    return true;
}

bool storeUnsignedText(const FieldDef& field, unsigned char* bytes, const char* text) {
    int size = field.size;
    if (!isIntegerSize(size)) return false;
    uint64_t value = parseUnsigned(text);
    // Size 1 accepts 0 to 255 and rejects 256; size 8 takes the full 64-bit range unchecked.
    if (size < 8 && value >= (uint64_t{1} << (8 * size))) return false;
    writeUnsigned(bytes, size, value);
    return true;
}

bool storeFloatText(const FieldDef& field, unsigned char* bytes, const char* text) {
    long double value = parseReal(text);
    // A trailing minus flips the sign, so text in the Decimal display form with a trailing minus
    // stores a negative value.
    if (endsInMinus(text)) value = -value;
    switch (field.size) {
        case 4:
            writeSingle(bytes, static_cast<float>(value));
            break;
        case 8:
            writeDouble(bytes, static_cast<double>(value));
            break;
        case 10:
            writeExtended(bytes, value);
            break;
        default:
            break;
    }
    return true;
}

bool storeBFloatText(const FieldDef& field, unsigned char* bytes, const char* text) {
    double value = ordinaryTextToDouble(text);
    if (endsInMinus(text)) value = -value;
    // Sizes 8 and 4 are encoded with the BFloat conversions; other sizes write nothing and still
    // give true.
    if (field.size == 8)
        writeUnsigned(bytes, 8, doubleToBFloat(value));
    else if (field.size == 4)
        writeUnsigned(bytes, 4, singleToBFloat(static_cast<float>(value)));
    return true;
}

bool storeLogicalText(const FieldDef& field, unsigned char* bytes, const char* text) {
    if (field.size < 1) return false;
    Estring value = Estring(text).trim();
    // Only Y or T, after trimming and in this exact case, set the flag; any other text, the empty
    // text included, stores 0.
    bytes[0] = (value == "Y" || value == "T") ? 1 : 0;
    return true;
}

bool storeStringText(const FieldDef& field, unsigned char* bytes, const char* text) {
    int length = static_cast<int>(std::strlen(text));
    // Text longer than the field is rejected rather than cut; shorter text is padded with blanks,
    // so "ab" in a 5-byte field stores a, b and three blanks.
    if (field.size < 0 || length > field.size) return false;
    std::memset(bytes, ' ', static_cast<size_t>(field.size));
    std::memcpy(bytes, text, static_cast<size_t>(length));
    return true;
}

// LString (length byte first) or ZString and Note (NUL-terminated): at most
// size - 1 characters, the rest of the field zero.
bool storeCountedText(const FieldDef& field, unsigned char* bytes, const char* text,
                      bool lengthByte) {
    int size = field.size;
    int length = static_cast<int>(std::strlen(text));
    // One byte is kept back: size 10 takes at most 9 characters, leaving room for the length byte
    // or the terminating zero.
    if (length > size - 1) return false;
    if (lengthByte && length > 255) return false;  // the length byte could not say it
    // Zeroing the whole field first leaves nothing of an older, longer value behind the new text.
    std::memset(bytes, 0, static_cast<size_t>(size));
    if (lengthByte) {
        bytes[0] = static_cast<unsigned char>(length);
        std::memcpy(bytes + 1, text, static_cast<size_t>(length));
    } else {
        std::memcpy(bytes, text, static_cast<size_t>(length));
    }
    return true;
}

}  // namespace

Estring fieldBytesToText(const FieldDef& field, const unsigned char* bytes, bool displayMode) {
    int size = field.size;
    // Edit mode passes -1 decimals (free decimals); the width loses its sign, which only says how
    // fieldToText aligns.
    int decimals = displayMode ? field.decimals : -1;
    int width = absolute(field.displayWidth);
    switch (field.type) {
        case kTypeString:
            return fromFixed(bytes, size);
        case kTypeInteger:
        case kTypeAutoIncrement:
            return isIntegerSize(size) ? formatInteger(readSigned(bytes, size)) : Estring();
        case kTypeUnsigned:
            return isIntegerSize(size) ? formatUnsigned(readUnsigned(bytes, size)) : Estring();
        case kTypeFloat: {
            int precision = floatPrecision(size);
            if (precision == 0) return Estring();
            return formatReal(readFloatField(bytes, size), precision, width, decimals);
        }
        case kTypeBFloat:
            if (size == 4)
                return formatReal(bfloatToSingle(readUint32(bytes)), 24, width, decimals);
            if (size == 8)
                return formatReal(bfloatToDouble(readUnsigned(bytes, 8)), 53, width, decimals);
            return Estring();
        case kTypeDate:
            return size >= 4 ? formatDate(dateFromBytes(bytes)) : Estring();
        case kTypeTime:
            return size >= 4 ? formatTime(timeFromBytes(bytes)) : Estring();
        case kTypeDecimal:
            return packedDecimalText(bytes, size, field.decimals, displayMode);
        case kTypeLogical:
        case kTypeBit:
            // Logical and Bit read only the first byte: any nonzero value shows Y, zero or a size
            // under 1 shows N.
            return size >= 1 && bytes[0] != 0 ? "Y" : "N";
        case kTypeLString: {
            if (size < 1) return Estring();
            // The length byte is capped at size - 1: in a 10-byte field a stored length of 20
            // shows 9 characters.
            int length = bytes[0] < size - 1 ? bytes[0] : size - 1;
            return Estring().assign(reinterpret_cast<const char*>(bytes + 1), length);
        }
        case kTypeZString:
        case kTypeNote:
            return Estring(reinterpret_cast<const char*>(bytes), size);
        case kTypeCurrency:
            return size == 8 ? currencyText(readSigned(bytes, 8)) : Estring();
        default:
            return Estring();
    }
}

bool textToFieldBytes(const FieldDef& field, unsigned char* bytes, const char* text) {
    // A null text is read as the empty text, so every store below can take its length.
    if (!text) text = "";
    int size = field.size;
    switch (field.type) {
        case kTypeString:
            return storeStringText(field, bytes, text);
        case kTypeInteger:
        case kTypeAutoIncrement:
            return storeSignedText(field, bytes, text);
        case kTypeUnsigned:
            return storeUnsignedText(field, bytes, text);
        case kTypeFloat:
            return storeFloatText(field, bytes, text);
        case kTypeBFloat:
            return storeBFloatText(field, bytes, text);
        case kTypeDate: {
            if (size < 4) return false;
            // parseDate works on a copy of the stored date, which is then written back; any text
            // counts as success once the field is 4 bytes or more.
            DateValue date = dateFromBytes(bytes);
            parseDate(text, date);
            dateToBytes(date, bytes);
            return true;
        }
        case kTypeTime: {
            if (size < 4) return false;
            TimeValue time = timeFromBytes(bytes);
            parseTime(text, time);
            timeToBytes(time, bytes);
            return true;
        }
        case kTypeDecimal:
            return packedDecimalFromText(text, bytes, size, field.decimals);
        case kTypeLogical:
        case kTypeBit:
            return storeLogicalText(field, bytes, text);
        case kTypeLString:
            return storeCountedText(field, bytes, text, true);
        case kTypeZString:
        case kTypeNote:
            return storeCountedText(field, bytes, text, false);
        case kTypeCurrency: {
            int64_t amount = 0;
            // The amount is a signed 8-byte count from currencyFromText; another size or a
            // rejected text leaves the bytes as they were.
            if (size != 8 || !currencyFromText(text, amount)) return false;
            writeUnsigned(bytes, 8, static_cast<uint64_t>(amount));
            return true;
        }
        default:
            return false;
    }
}

Estring fieldToText(const FieldDef& field, const void* record, bool displayMode) {
    Estring text;
    if (field.type == kTypeCalculated) {
        // A calculated field has no bytes: its text comes from the formula hook, with record
        // passed unchanged.
        text = calculatedText(field, record, displayMode);
    } else if (const void* target = recordForField(field, record)) {
        text = fieldBytesToText(field, static_cast<const unsigned char*>(target) + field.position,
                                displayMode);
    }
    return displayMode ? fitToColumn(text, field.displayWidth) : text;
}

bool textToField(const FieldDef& field, void* record, const char* text) {
    if (field.type == kTypeCalculated) return false;
    // A null target for a field without a join link, as for a null record or a negative position,
    // gives false below.
    void* target = recordForField(field, record);
    // A joined field without a joined record takes nothing, successfully.
    if (!target) return field.joinLink != nullptr && field.position >= 0 && field.size >= 0;
    return textToFieldBytes(field, static_cast<unsigned char*>(target) + field.position, text);
}

}  // namespace kvx
