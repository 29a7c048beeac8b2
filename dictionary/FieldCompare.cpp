// Ordering two records by one field (see FieldValues.h).
#include <vector>

#include "dictionary/BFloat.h"
#include "dictionary/DictionaryLayout.h"
#include "dictionary/DictionaryMessages.h"
#include "dictionary/FieldBytes.h"
#include "dictionary/FieldDef.h"
#include "dictionary/FieldList.h"
#include "dictionary/FieldTextBytes.h"
#include "dictionary/FieldTypes.h"
#include "dictionary/FieldValues.h"
#include "dictionary/OrdinaryReal.h"

namespace kvx {

using namespace fieldbytes;

namespace {

// Three-way result from operator< alone. A NaN float is neither less nor greater, so it compares
// equal to any value.
template <typename T>
int order(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

unsigned char foldCase(unsigned char c) {
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c;
}

// Compares two texts byte by byte through map (null: the bytes themselves, or
// case-folded when foldLetters). A text that is a beginning of the other
// orders first.
int compareTexts(const Estring& a, const Estring& b, const unsigned char* map, bool foldLetters) {
    // Compares only up to the shorter length; on an equal prefix the shorter text orders first,
    // e.g. "AB" against "ABC" gives -1.
    int n = a.length() < b.length() ? a.length() : b.length();
    for (int i = 0; i < n; ++i) {
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[i]);
        if (map) {
            // map is indexed by byte value, so it must hold 256 entries.
            ca = map[ca];
            cb = map[cb];
        } else if (foldLetters) {
            ca = foldCase(ca);
            cb = foldCase(cb);
        }
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return order(a.length(), b.length());
}

// Decimal bytes are turned into their edit text and parsed; a trailing '-' makes the value
// negative, so "12.50-" compares as -12.5.
long double realOfEditText(const FieldDef& field, const unsigned char* bytes) {
    Estring text = fieldBytesToText(field, bytes, false);
    long double real = ordinaryTextToDouble(text);
    if (text.length() > 0 && text[text.length() - 1] == '-') real = -real;
    return real;
}

int compareBytes(const FieldDef& field, const unsigned char* a, const unsigned char* b) {
    int size = field.size;
    switch (field.type) {
        case kTypeString:
        case kTypeLString:
        case kTypeZString: {
            const unsigned char* map = nullptr;
            // An alternate collating sequence takes precedence: the case-insensitive flag is
            // ignored for such a field.
            if (field.flags & filespec::kKeyAlternateCollating) {
                // Without its table such a segment compares byte by byte.
                map = field.owner ? field.owner->collatingTable : nullptr;
                return compareTexts(fieldBytesToText(field, a, false),
                                    fieldBytesToText(field, b, false), map, false);
            }
            bool fold = (field.flags & filespec::kKeyCaseInsensitive) != 0;
            return compareTexts(fieldBytesToText(field, a, false),
                                fieldBytesToText(field, b, false), nullptr, fold);
        }
        case kTypeInteger:
        case kTypeAutoIncrement:
        case kTypeLogical:
        case kTypeBit:
            // Signed and sign-extended from size bytes, with sizes over 8 cut to 8. This holds for
            // Logical and Bit too.
            return order(readSigned(a, size), readSigned(b, size));
        case kTypeUnsigned:
            return order(readUnsigned(a, size), readUnsigned(b, size));
        // Float fields of a size other than 4, 8 or 10 compare equal.
        case kTypeFloat:
            switch (size) {
                case 4:
                    return order(readSingle(a), readSingle(b));
                case 8:
                    return order(readDouble(a), readDouble(b));
                case 10:
                    return order(readExtended(a), readExtended(b));
                default:
                    return 0;
            }
        case kTypeBFloat:
            if (size == 4)
                return order(bfloatToSingle(readUint32(a)), bfloatToSingle(readUint32(b)));
            if (size == 8)
                return order(bfloatToDouble(readUnsigned(a, 8)),
                             bfloatToDouble(readUnsigned(b, 8)));
            return 0;
        case kTypeDate:
        case kTypeTime:
            // Dates and times compare as one 32-bit little-endian number; sizes under 4 compare
            // equal.
            return size >= 4 ? order(readUint32(a), readUint32(b)) : 0;
        case kTypeDecimal:
            return order(realOfEditText(field, a), realOfEditText(field, b));
        default:
            // Any other type compares equal.
            return 0;
    }
}

}  // namespace

int compareFieldValues(const FieldDef& field, const void* a, const void* b) {
    // A joined field has no bytes in this record, so it is reported and compares equal.
    if (field.joinLink) {
        reportDictionaryMessage("Program error", "Join field in Compare()");
        return 0;
    }
    if (field.position < 0 || field.size < 0) return 0;
    // A missing record compares as the field's zero value.
    std::vector<unsigned char> zero;
    // At least 16 bytes, so reads that go by type, such as 4 bytes for a date or 10 for an
    // extended real, stay inside the buffer even for a smaller size.
    if (!a || !b) zero.assign(static_cast<size_t>(field.size > 16 ? field.size : 16), 0);
    const unsigned char* bytesA =
        a ? static_cast<const unsigned char*>(a) + field.position : zero.data();
    const unsigned char* bytesB =
        b ? static_cast<const unsigned char*>(b) + field.position : zero.data();
    return compareBytes(field, bytesA, bytesB);
}

}  // namespace kvx
