// The demo dictionary's files, fields and indexes, and their writing.
#include "tools/demo/DemoSchema.h"

#include "dictionary/FieldTypes.h"

namespace kvx::demo {

namespace {

// index.ddf segment flags.
constexpr uint16_t kUnique = 0x02;      // modifiable, no duplicates
// This flag is combined with kNoCase or kDescending below, for example kDuplicates | kNoCase =
// 0x23.
constexpr uint16_t kDuplicates = 0x03;  // modifiable, duplicates allowed
// This bit is ORed onto kUnique or kDuplicates for string segments that should sort without regard
// to case.
constexpr uint16_t kNoCase = 0x20;      // case-insensitive (index.ddf's own meaning of 0x20)
constexpr uint16_t kDescending = 0x40;
// The value is zero, so an autoincrement segment is written with no flag bits set.
constexpr uint16_t kAutoIncrement = 0x00;  // unique, not modifiable

// ---- The dictionary files, describing themselves (their real layouts and keys).

constexpr FieldSpec kFilesFields[] = {
    {101, "File Id", kTypeInteger, 0, 2, 0},   {102, "File Name", kTypeString, 2, 20, 0},
    {103, "Location", kTypeString, 22, 64, 0}, {104, "Flags", kTypeUnsigned, 86, 1, 0},
    {105, "Reserved", kTypeString, 87, 10, 0},
};
// Files is keyed uniquely by File Id and, allowing duplicates and ignoring case, by File Name.
constexpr SegmentSpec kFilesIndexes[] = {
    {0, 101, kUnique},
    {1, 102, kDuplicates | kNoCase},
};

// The fields run contiguously from offset 0, and the last one ends at byte 32.
constexpr FieldSpec kFieldsFields[] = {
    {201, "Field Id", kTypeInteger, 0, 2, 0},   {202, "File Id", kTypeInteger, 2, 2, 0},
    {203, "Field Name", kTypeString, 4, 20, 0}, {204, "Data Type", kTypeUnsigned, 24, 1, 0},
    {205, "Offset", kTypeInteger, 25, 2, 0},    {206, "Size", kTypeInteger, 27, 2, 0},
    {207, "Decimals", kTypeInteger, 29, 1, 0},  {208, "Flags", kTypeUnsigned, 30, 2, 0},
};
// Index 3 has two segments (File Id, then Field Name), and index 4 has three (File Id, Offset,
// Decimals); writeDemoDictionary numbers those segments 0, 1 and 2.
constexpr SegmentSpec kFieldsIndexes[] = {
    {0, 201, kUnique},     {1, 202, kDuplicates},           {2, 203, kDuplicates | kNoCase},
    {3, 202, kDuplicates}, {3, 203, kDuplicates | kNoCase}, {4, 202, kDuplicates},
    {4, 205, kDuplicates}, {4, 207, kDuplicates},
};

constexpr FieldSpec kIndexesFields[] = {
    {301, "File Id", kTypeInteger, 0, 2, 0},      {302, "Field Id", kTypeInteger, 2, 2, 0},
    {303, "Index Number", kTypeInteger, 4, 2, 0}, {304, "Segment", kTypeInteger, 6, 2, 0},
    {305, "Flags", kTypeUnsigned, 8, 2, 0},
};
// Index 2 is a three-segment key: File Id, then Index Number, then Segment.
constexpr SegmentSpec kIndexesIndexes[] = {
    {0, 301, kDuplicates}, {1, 302, kDuplicates}, {2, 301, kDuplicates},
    {2, 303, kDuplicates}, {2, 304, kDuplicates},
};

// ---- Data files.

constexpr FieldSpec kCustomerFields[] = {
    {1001, "Customer No", kTypeInteger, 0, 4, 0},    {1002, "Name", kTypeString, 4, 30, 0},
    {1003, "Street", kTypeString, 34, 30, 0},        {1004, "City", kTypeString, 64, 20, 0},
    {1005, "Postcode", kTypeString, 84, 8, 0},       {1006, "Country", kTypeString, 92, 2, 0},
    {1007, "Phone", kTypeString, 94, 16, 0},         {1008, "Email", kTypeZString, 110, 40, 0},
    {1009, "Credit Limit", kTypeDecimal, 150, 5, 2}, {1010, "Balance", kTypeCurrency, 155, 8, 0},
    {1011, "Since", kTypeDate, 163, 4, 0},           {1012, "Active", kTypeLogical, 167, 1, 0},
};
// Index 2 sorts by Country and then by City within each country.
constexpr SegmentSpec kCustomerIndexes[] = {
    {0, 1001, kUnique},
    {1, 1002, kDuplicates | kNoCase},
    {2, 1006, kDuplicates | kNoCase},
    {2, 1004, kDuplicates | kNoCase},
};

// Order No is an autoincrement field; fillOrders leaves it at zero in every record it inserts.
constexpr FieldSpec kOrderFields[] = {
    {1101, "Order No", kTypeAutoIncrement, 0, 4, 0}, {1102, "Customer No", kTypeInteger, 4, 4, 0},
    {1103, "Order Date", kTypeDate, 8, 4, 0},        {1104, "Order Time", kTypeTime, 12, 4, 0},
    {1105, "Product Code", kTypeString, 16, 8, 0},   {1106, "Quantity", kTypeInteger, 24, 2, 0},
    {1107, "Unit Price", kTypeDecimal, 26, 5, 2},    {1108, "Amount", kTypeCurrency, 31, 8, 0},
    {1109, "Status", kTypeString, 39, 1, 0},         {1110, "Comment", kTypeZString, 40, 30, 0},
};
constexpr SegmentSpec kOrderIndexes[] = {
    {0, 1101, kAutoIncrement},
    {1, 1102, kDuplicates},
    {1, 1103, kDuplicates | kDescending},  // a customer's newest orders first
    {2, 1103, kDuplicates | kDescending},
    {3, 1105, kDuplicates | kNoCase},
};

// The fields end at byte 74, and the Weight Kg float is 4 bytes wide.
constexpr FieldSpec kProductFields[] = {
    {1201, "Product Code", kTypeString, 0, 8, 0},   {1202, "Description", kTypeString, 8, 40, 0},
    {1203, "Category", kTypeString, 48, 12, 0},     {1204, "Price", kTypeDecimal, 60, 5, 2},
    {1205, "In Stock", kTypeUnsigned, 65, 4, 0},    {1206, "Weight Kg", kTypeFloat, 69, 4, 0},
    {1207, "Discontinued", kTypeLogical, 73, 1, 0},
};
constexpr SegmentSpec kProductIndexes[] = {
    {0, 1201, kUnique | kNoCase},
    {1, 1203, kDuplicates | kNoCase},
    {1, 1202, kDuplicates | kNoCase},
};

// Every field type of the dictionary, several sizes where a type has them.
// The Note field comes last, so records are of variable length.
constexpr FieldSpec kAllTypesFields[] = {
    {1301, "Id", kTypeInteger, 0, 4, 0},
    {1302, "Name", kTypeString, 4, 20, 0},
    {1303, "Tiny", kTypeInteger, 24, 1, 0},
    {1304, "Small", kTypeInteger, 25, 2, 0},
    {1305, "Big", kTypeInteger, 27, 8, 0},
    {1306, "Single", kTypeFloat, 35, 4, 0},
    {1307, "Double", kTypeFloat, 39, 8, 0},
    {1308, "Extended", kTypeFloat, 47, 10, 0},
    {1309, "Day", kTypeDate, 57, 4, 0},
    {1310, "Clock", kTypeTime, 61, 4, 0},
    {1311, "Packed", kTypeDecimal, 65, 6, 3},
    {1312, "Money", kTypeMoney, 71, 6, 2},
    {1313, "Flag", kTypeLogical, 77, 1, 0},
    {1314, "Numeric", kTypeNumeric, 78, 8, 0},
    {1315, "BFloat4", kTypeBFloat, 86, 4, 0},
    {1316, "BFloat8", kTypeBFloat, 90, 8, 0},
    {1317, "LString", kTypeLString, 98, 16, 0},
    {1318, "ZString", kTypeZString, 114, 16, 0},
    {1319, "Word", kTypeUnsigned, 130, 2, 0},
    {1320, "Quad", kTypeUnsigned, 132, 8, 0},
    {1321, "Sequence", kTypeAutoIncrement, 140, 4, 0},
    {1322, "Bit", kTypeBit, 144, 1, 0},
    {1323, "NumericSTS", kTypeNumericSTS, 145, 6, 0},
    {1324, "NumericSA", kTypeNumericSA, 151, 6, 0},
    {1325, "Currency", kTypeCurrency, 157, 8, 0},
    {1326, "Lvar", kTypeLvar, 165, 10, 0},
    {1327, "Note", kTypeNote, 175, 200, 0},
};
// Index 2 is the autoincrement Sequence field; index 3 puts the newest Day first, and Small breaks
// ties between equal days.
constexpr SegmentSpec kAllTypesIndexes[] = {
    {0, 1301, kUnique},        {1, 1302, kDuplicates | kNoCase},
    {2, 1321, kAutoIncrement}, {3, 1309, kDuplicates | kDescending},
    {3, 1304, kDuplicates},    {4, 1311, kDuplicates},
};

constexpr FieldSpec kPayrollFields[] = {
    {1401, "Employee No", kTypeInteger, 0, 4, 0}, {1402, "Name", kTypeString, 4, 30, 0},
    {1403, "Department", kTypeString, 34, 16, 0}, {1404, "Salary", kTypeCurrency, 50, 8, 0},
    {1405, "Hired", kTypeDate, 58, 4, 0},
};
constexpr SegmentSpec kPayrollIndexes[] = {
    {0, 1401, kUnique},
    {1, 1402, kDuplicates | kNoCase},
    {2, 1403, kDuplicates | kNoCase},
    {2, 1404, kDuplicates | kDescending},
};

// Described only; its indexes 0 and 2 (no 1) keep their numbers when created.
constexpr FieldSpec kSupplierFields[] = {
    {1501, "Supplier No", kTypeInteger, 0, 4, 0},
    {1502, "Name", kTypeString, 4, 30, 0},
    {1503, "Country", kTypeString, 34, 2, 0},
    {1504, "Phone", kTypeString, 36, 16, 0},
};
// The index numbers are passed to the writer exactly as given, so the second index is recorded as
// 2, not 1.
constexpr SegmentSpec kSupplierIndexes[] = {
    {0, 1501, kUnique},
    {2, 1502, kDuplicates | kNoCase},
};

// The entries are in file id order; createData is false for the three dictionary files and for
// Suppliers.
constexpr FileSpec kFiles[] = {
    {fileid::kFiles, "Files", "file.ddf", kFilesFields, kFilesIndexes, false},
    {fileid::kFields, "Fields", "field.ddf", kFieldsFields, kFieldsIndexes, false},
    {fileid::kIndexes, "Indexes", "index.ddf", kIndexesFields, kIndexesIndexes, false},
    {fileid::kCustomers, "Customers", "customer.dat", kCustomerFields, kCustomerIndexes, true},
    {fileid::kOrders, "Orders", "orders.dat", kOrderFields, kOrderIndexes, true},
    {fileid::kProducts, "Products", "product.dat", kProductFields, kProductIndexes, true},
    {fileid::kAllTypes, "All Types", "alltypes.dat", kAllTypesFields, kAllTypesIndexes, true},
    {fileid::kPayroll, "Payroll", "payroll.dat", kPayrollFields, kPayrollIndexes, true},
    {fileid::kSuppliers, "Suppliers", "supplier.dat", kSupplierFields, kSupplierIndexes, false},
};

}  // namespace

// The span refers to a static array, so it stays valid for the whole run.
std::span<const FileSpec> demoFiles() {
    return kFiles;
}

// The search is linear over the nine entries; an id the table lacks gives null.
const FileSpec* demoFile(int16_t fileId) {
    for (const FileSpec& file : kFiles) {
        if (file.id == fileId) return &file;
    }
    return nullptr;
}

uint16_t writeDemoDictionary(DictionaryWriter& writer) {
    for (const FileSpec& file : kFiles) {
        uint16_t status = writer.addFile(file.id, file.name, file.location);
        for (const FieldSpec& field : file.fields) {
            // Testing status at the start of each step means a failed addFile stops the loop
            // before any of that file's fields are written.
            if (status != 0) return status;
            status = writer.addField(field.id, file.id, field.name, field.type, field.offset,
                                     field.size, field.decimals);
        }
        int index = -1;
        int segment = 0;
        for (const SegmentSpec& spec : file.segments) {
            if (status != 0) return status;
            // The segment number restarts at 0 whenever the index changes. For kOrderIndexes this
            // gives segment 0 for index 0, segments 0 and 1 for index 1, and 0 for indexes 2 and
            // 3.
            segment = spec.index == index ? segment + 1 : 0;
            index = spec.index;
            status = writer.addIndexSegment(file.id, spec.fieldId, spec.index, segment, spec.flags);
        }
        // This check catches a failure of the file's last call, and a failed addFile for a file
        // with no fields or segments.
        if (status != 0) return status;
    }
    return 0;
}

}  // namespace kvx::demo
