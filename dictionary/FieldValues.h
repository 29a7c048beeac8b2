// The five conversions every part of the program performs on a field: bytes
// to text (display and edit mode), text to bytes, bytes to an expression value,
// an expression value to bytes, and ordering two records by the field; plus
// the running totals of a field.
//
// A record is a record buffer of the field's file (or a key buffer for an
// index segment); the field's bytes start at field.position. For a field with
// a join link every operation works on the joined record instead (see
// FieldValueHooks.h). No conversion shows a message, except the ordering of a
// joined field (a program error). A false result leaves the bytes unchanged.
//
// Sizes the types do not define: Integer, Auto Increment and Unsigned Integer
// fields of a size other than 1, 2, 4 or 8 show an empty text and reject
// stores, but read as expression values (sign- or zero-extended from at most
// 8 bytes) and compare that way. Float fields other than 4, 8 or 10 bytes and
// BFloat fields other than 4 or 8 show an empty text, store nothing (true),
// give no expression value (false) and compare equal. Date and Time fields
// shorter than 4 bytes, and Currency fields other than 8 bytes, are treated
// as types without a conversion.
#pragma once

#include "base/Estring.h"

namespace kvx {

class FieldDef;
struct Variant;

// Text of the field. Display mode uses the field's decimals and fits the text
// to the column (left-aligned in -width for a negative width, right-aligned in
// width otherwise); edit mode gives the text textToField reads back.
Estring fieldToText(const FieldDef& field, const void* record, bool displayMode);

// Stores text into the field's bytes. False when the text is rejected (too
// long, out of range, a type that is not converted); the bytes stay as they
// were. A joined field without a joined record stores nothing and gives true.
bool textToField(const FieldDef& field, void* record, const char* text);

// The field's value as an expression value. record may be null (then, as for
// a joined field without a joined record, the type's zero). False for types
// that are not converted and for a calculated field whose formula fails.
bool fieldToVariant(const FieldDef& field, const void* record, Variant& value);

// Stores value into the field. record may be null: then the conversion is only
// tried and its result reported. False when the kind does not fit the type or
// the value does not fit the field.
bool variantToField(const FieldDef& field, void* record, const Variant& value);

// -1, 0 or 1 as record a orders before, equal to or after record b by this
// field. Types without an order give 0.
int compareFieldValues(const FieldDef& field, const void* a, const void* b);

// The field's running total becomes the integer 0.
void resetFieldTotal(FieldDef& field);
// The total's text (width 80, free decimals).
Estring fieldTotalText(const FieldDef& field);

}  // namespace kvx
