// Measures, per record of 20 mixed fields, fieldToText in display mode (what
// the grid does for every row) and fieldToVariant (what a filter does), each
// beside an anchor: the same values formatted with snprintf, and the same
// bytes copied into plain numbers.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "dictionary/DictionaryWriter.h"
#include "dictionary/FieldDef.h"
#include "dictionary/FieldTypes.h"
#include "dictionary/FieldValues.h"
#include "dictionary/Formats.h"
#include "expr/Variant.h"

using namespace kvx;

namespace {

// One field of the benchmark record: its name, type code, size in bytes, decimal places, and the
// text that textToField stores into it before timing starts.
struct Column {
    const char* name;
    int type;
    int size;
    int decimals;
    const char* value;
};

const Column kColumns[] = {
    {"Name", kTypeString, 30, 0, "Ada Lovelace"},
    {"Id", kTypeInteger, 4, 0, "123456"},
    {"Qty", kTypeInteger, 2, 0, "-42"},
    {"Stock", kTypeUnsigned, 4, 0, "4000000"},
    {"Price", kTypeFloat, 8, 0, "1234.5678"},
    {"Weight", kTypeFloat, 4, 0, "2.5"},
    {"Since", kTypeDate, 4, 0, "12/25/1995"},
    {"At", kTypeTime, 4, 0, "3:05:07p"},
    {"Balance", kTypeDecimal, 5, 2, "-12345.67"},
    {"Active", kTypeLogical, 1, 0, "Y"},
    {"Rate", kTypeBFloat, 8, 0, "0.125"},
    {"City", kTypeLString, 20, 0, "London"},
    {"Street", kTypeZString, 20, 0, "Baker Street"},
    {"Amount", kTypeCurrency, 8, 0, "98.7654"},
    {"Serial", kTypeAutoIncrement, 4, 0, "77"},
    {"Flag", kTypeBit, 1, 0, "N"},
    {"Big", kTypeInteger, 8, 0, "-9000000000"},
    {"Code", kTypeString, 10, 0, "AB-123"},
    {"Count", kTypeDecimal, 3, 0, "123"},
    {"Remark", kTypeNote, 40, 0, "first visit"},
};
// The number of entries in kColumns (20), used to index fields and kColumns side by side.
constexpr int kColumnCount = sizeof kColumns / sizeof kColumns[0];

using Clock = std::chrono::steady_clock;

// Calls work once untimed, then averages steady_clock wall time over records calls, so the result
// is nanoseconds per call of work, and one call covers all 20 fields.
template <typename Work>
double nanosecondsPerRecord(int records, Work work) {
    work();  // warm up
    auto start = Clock::now();
    for (int i = 0; i < records; ++i) work();
    std::chrono::duration<double, std::nano> elapsed = Clock::now() - start;
    return elapsed.count() / records;
}

// The ratio is figure divided by anchor, and 0.0 when the anchor measured as zero, so a very fast
// anchor cannot cause a division by zero.
void report(const char* what, double figure, const char* anchorName, double anchor) {
    std::printf("%s: %.0f ns/record; anchor (%s): %.0f ns/record; ratio %.2f\n", what, figure,
                anchorName, anchor, anchor > 0 ? figure / anchor : 0.0);
}

}  // namespace

int main() {
    // Sets month-day-year date order so the Since text 12/25/1995 is read as month 12, day 25.
    overrideCountryDateOrder("mdy/");
    std::vector<std::unique_ptr<FieldDef>> fields;
    // Fields are packed back to back in kColumns order: Name takes bytes 0 to 29, Id starts at 30,
    // Qty at 34, and so on, so after the loop offset is the record length (188).
    int offset = 0;
    for (const Column& c : kColumns) {
        unsigned char record[32];
        // Builds a dictionary field record in a 32-byte buffer, and FieldDef is constructed from
        // those bytes.
        encodeFieldRecord(record, 1, 1, c.name, c.type, offset, c.size, c.decimals, 0);
        fields.push_back(std::make_unique<FieldDef>(record));
        offset += c.size;
    }
    // The record starts zeroed, so any bytes a field's text does not fill stay 0.
    std::vector<unsigned char> record(static_cast<size_t>(offset), 0);
    for (int i = 0; i < kColumnCount; ++i) {
        // Stops with status 1 if any sample value cannot be stored, so no timing runs on a partly
        // filled record.
        if (!textToField(*fields[i], record.data(), kColumns[i].value)) {
            std::printf("bench_fields: could not store %s\n", kColumns[i].value);
            return 1;
        }
    }

    const int records = 100000;
    // Every measured result is added to a volatile sum, so the compiler cannot drop the work whose
    // result is otherwise unused.
    volatile size_t sink = 0;

    double text = nanosecondsPerRecord(records, [&] {
        for (const auto& field : fields)
            sink = sink + fieldToText(*field, record.data(), true).length();
    });
    double textAnchor = nanosecondsPerRecord(records, [&] {
        char buffer[64];
        for (const auto& field : fields) {
            // The anchor reads the same bytes but does not decode them by type: non-text fields
            // are printed as their first bytes taken as an integer, so only the cost of formatting
            // is compared.
            const unsigned char* bytes = record.data() + field->position;
            int64_t raw = 0;
            // Copies at most 8 bytes, the size of raw; for the 30-byte Name only its first 8 bytes
            // are copied.
            std::memcpy(&raw, bytes, field->size < 8 ? static_cast<size_t>(field->size) : 8u);
            // Text fields are padded to their field size with %-*.*s, and the widest (Remark, 40)
            // still fits the 64-byte buffer; other fields go through %12.2f.
            int n =
                isTextType(*field)
                    ? std::snprintf(buffer, sizeof buffer, "%-*.*s", field->size, field->size,
                                    reinterpret_cast<const char*>(bytes))
                    : std::snprintf(buffer, sizeof buffer, "%*.2f", 12, static_cast<double>(raw));
            sink = sink + static_cast<size_t>(n);
        }
    });
    report("fieldToText display, 20 mixed fields", text, "snprintf of the same fields", textAnchor);

    // One Variant is reused for every field and call, so the measurement covers filling it, not
    // constructing it.
    Variant value;
    double variant = nanosecondsPerRecord(records, [&] {
        for (const auto& field : fields)
            sink = sink + (fieldToVariant(*field, record.data(), value) ? 1u : 0u);
    });
    double variantAnchor = nanosecondsPerRecord(records, [&] {
        for (const auto& field : fields) {
            int64_t raw = 0;
            std::memcpy(&raw, record.data() + field->position,
                        field->size < 8 ? static_cast<size_t>(field->size) : 8u);
            // Adding only the low bit keeps the loaded value in use at the cost of one AND.
            sink = sink + static_cast<size_t>(raw & 1);
        }
    });
    report("fieldToVariant, 20 mixed fields", variant, "copying the same bytes into integers",
           variantAnchor);
    return 0;
}
