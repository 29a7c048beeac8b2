// FieldDef: one field of a data file as the dictionary describes it, or one
// segment of an index, or a calculated or joined field added by the viewer.
// The grid, the editor, expressions, restrictions, joins, view files and
// import/export all work from these records.
#pragma once

#include <cstdint>
#include <memory>

#include "base/Estring.h"
#include "expr/Variant.h"

namespace kvx {

class FieldList;
class Join;  // a join of the viewer; fields reach it only through the value hooks

// Plain members, read and written by the code that uses the field. A FieldDef
// owns its formula text; the owner and join link point to objects that
// outlive it (the list it is in, the join of the viewer).
class FieldDef {
  public:
    // A field from a 32-byte field.ddf record: blanks of the name become '_',
    // decimals are the record's for Decimal fields and 2 otherwise, the width
    // is defaultWidth, shown.
    explicit FieldDef(const unsigned char* fieldRecord);
    // A calculated field: type 255, no bytes in the record, shown, width the
    // larger of width and the name's length.
    FieldDef(const Estring& fieldName, const Estring& formulaText, int width, int decimalPlaces);
    // A copy (segments, joined fields): every member including a deep copy of
    // the formula and the join link; the total starts empty and the owner is
    // set again when the copy is added to a list.
    FieldDef(const FieldDef& other);
    FieldDef& operator=(const FieldDef&) = delete;
    virtual ~FieldDef();

    Estring name;                      // first member: the name index uses it as the key
    int32_t displayWidth = 0;          // negative: left-aligned in -displayWidth columns
    std::unique_ptr<Estring> formula;  // calculated fields only
    int16_t position = 0;              // offset in the buffer the field is applied to
    int16_t recordOffset = 0;          // offset in the record (also for a segment)
    int16_t size = 0;
    uint16_t flags = 0;  // field flags, or key flags for a segment
    uint8_t collatingNumber = 0;
    bool shown = true;
    bool hasLowerBound = false;
    bool hasUpperBound = false;
    FieldList* owner = nullptr;
    int32_t decimals = 2;
    Join* joinLink = nullptr;
    int16_t fieldId = 0;
    uint8_t type = 0;
    Variant total;
};

// The display width a field gets from its type and size, widened to its
// heading (see headingLine): negative for left-aligned (text) columns.
int defaultWidth(const FieldDef& field);

// The name parts the two heading lines show: before the first '.' when a '.'
// follows the first character (else empty), and after it (else the whole name).
Estring headingJoinPart(const Estring& name);
Estring headingFieldPart(const Estring& name);

}  // namespace kvx
