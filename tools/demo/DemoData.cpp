// The demo's records: names, places and products drawn from small word lists
// with a fixed-seed random source, written through the dictionary's field
// conversions.
#include "tools/demo/DemoData.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "dictionary/DictionaryDef.h"
#include "tools/demo/DemoWriting.h"

namespace kvx::demo {

namespace {

// Each data file gets its own seed and its own DemoRandom, so the draws made for one file never
// shift the records of another.
constexpr uint64_t kCustomerSeed = 0x4B56583130303031ULL;
constexpr uint64_t kOrderSeed = 0x4B56583130303032ULL;
constexpr uint64_t kAllTypesSeed = 0x4B56583130303033ULL;
constexpr uint64_t kPayrollSeed = 0x4B56583130303034ULL;

const char* const kFirstNames[] = {"Anna",   "Ben",    "Carla", "David", "Emma",  "Felix", "Greta",
                                   "Hugo",   "Ingrid", "Jonas", "Klara", "Lukas", "Mia",   "Noah",
                                   "Olga",   "Paul",   "Rosa",  "Simon", "Tara",  "Ugo",   "Vera",
                                   "Walter", "Yvonne", "Zoe",   "Marta", "Pedro", "Aiko",  "Bjorn"};
const char* const kLastNames[] = {
    "Andersen", "Becker",  "Costa",  "Dubois", "Eriksson", "Fischer",  "Garcia",
    "Hansen",   "Ivanova", "Jensen", "Keller", "Lambert",  "Moreau",   "Nielsen",
    "O'Brien",  "Petrov",  "Quinn",  "Rossi",  "Schmidt",  "Tanaka",   "Ulrich",
    "Vogel",    "Weber",   "Young",  "Zimmer", "da Silva", "van Dijk", "McLeod"};
const char* const kStreets[] = {"High Street", "Station Road",  "Church Lane", "Mill Road",
                                "Park Avenue", "Market Square", "King Street", "River Walk",
                                "Oak Drive",   "Harbour View",  "Elm Close",   "Bridge Street"};

// Country code and phone prefix come from the same pick as the city name, so a customer's city,
// country and phone number always agree.
struct City {
    const char* name;
    const char* country;
    const char* phonePrefix;
};
const City kCities[] = {
    {"London", "GB", "+44 20"},    {"Manchester", "GB", "+44 161"}, {"Paris", "FR", "+33 1"},
    {"Lyon", "FR", "+33 4"},       {"Berlin", "DE", "+49 30"},      {"Hamburg", "DE", "+49 40"},
    {"Munich", "DE", "+49 89"},    {"Madrid", "ES", "+34 91"},      {"Seville", "ES", "+34 95"},
    {"Rome", "IT", "+39 06"},      {"Milan", "IT", "+39 02"},       {"Amsterdam", "NL", "+31 20"},
    {"Copenhagen", "DK", "+45 3"}, {"Stockholm", "SE", "+46 8"},    {"Oslo", "NO", "+47 2"},
    {"Vienna", "AT", "+43 1"},     {"Zurich", "CH", "+41 44"},      {"Lisbon", "PT", "+351 21"},
    {"New York", "US", "+1 212"},  {"Chicago", "US", "+1 312"},     {"Toronto", "CA", "+1 416"},
    {"Sydney", "AU", "+61 2"},     {"Tokyo", "JP", "+81 3"},        {"Dublin", "IE", "+353 1"},
};

// basePriceCents is the price of a line's first item in the Standard grade; productAt adds 150
// cents per later item and half the base for Premium.
struct ProductLine {
    const char* category;
    const char* items[6];
    int basePriceCents;
};
const ProductLine kProductLines[] = {
    {"Hardware",
     {"Hammer", "Screwdriver Set", "Spirit Level", "Tape Measure", "Hand Saw", "Pliers"},
     1290},
    {"Garden", {"Spade", "Watering Can", "Hose Reel", "Pruning Shears", "Rake", "Seed Tray"}, 990},
    {"Kitchen",
     {"Chef Knife", "Cutting Board", "Saucepan", "Frying Pan", "Kettle", "Colander"},
     1590},
    {"Office", {"Stapler", "Desk Lamp", "Paper Tray", "Hole Punch", "Whiteboard", "Notebook"}, 490},
    {"Electrical",
     {"Extension Lead", "Torch", "Battery Pack", "Plug Adapter", "Cable Reel", "Fuse Box"},
     1990},
    {"Outdoor",
     {"Tent", "Sleeping Bag", "Camping Stove", "Rucksack", "Lantern", "Folding Chair"},
     2990},
    {"Paint",
     {"Wall Paint", "Primer", "Brush Set", "Roller Kit", "Masking Tape", "Dust Sheet"},
     690},
    {"Plumbing",
     {"Pipe Wrench", "Tap Washer", "Sink Plunger", "Basin Mixer", "PTFE Tape", "Shower Head"},
     890},
};
// productAt indexes this with i % 2, so Standard and Premium alternate through the catalogue.
const char* const kGrades[] = {"Standard", "Premium"};
constexpr int kItemsPerLine = 6;
// 8 lines times 6 items times 2 grades gives 96 products; countsForSize reports this count and
// fillProducts writes exactly that many.
constexpr int kProductCount =
    static_cast<int>(sizeof kProductLines / sizeof kProductLines[0]) * kItemsPerLine * 2;

struct Product {
    char code[9];
    char description[41];
    const char* category;
    int priceCents;
};

// Product i of the fixed catalogue (0 <= i < kProductCount).
Product productAt(int i) {
    const int grade = i % 2;
    const int item = (i / 2) % kItemsPerLine;
    const ProductLine& line = kProductLines[i / (2 * kItemsPerLine)];
    Product p{};
    // Below 96 products the number has four digits: "HA-1000".
    std::snprintf(p.code, sizeof p.code, "%.2s-%04u", line.category,
                  static_cast<unsigned>(1000 + i * 7) % 10000u);
    // Only the two category letters can be lower case, so i = 13 turns "Ga-1091" into "GA-1091",
    // which fits the 9-byte code with its terminator.
    for (char* c = p.code; *c; ++c) {
        if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
    }
    std::snprintf(p.description, sizeof p.description, "%s %s", line.items[item], kGrades[grade]);
    p.category = line.category;
    // For i = 13 this is 990 + 0 * 150 + 1 * 990 / 2 = 1485 cents, described as "Spade Premium".
    p.priceCents = line.basePriceCents + item * 150 + grade * line.basePriceCents / 2;
    return p;
}

// Amount in cents as the text of a two-decimal field.
void centsText(char* out, size_t size, int64_t cents) {
    // Splitting off the sign keeps the remainder non-negative. For example, -1234 becomes "-12.34"
    // instead of having a minus sign inside the decimals.
    const char* sign = cents < 0 ? "-" : "";
    int64_t magnitude = cents < 0 ? -cents : cents;
    std::snprintf(out, size, "%s%" PRId64 ".%02d", sign, magnitude / 100,
                  static_cast<int>(magnitude % 100));
}

// The record manager's date (day, month, 16-bit year) and time (hundredths,
// seconds, minutes, hours) bytes, independent of any date order.
void putDate(unsigned char* p, int year, int month, int day) {
    // The null check lets callers pass bytesOf's result straight in without testing it first.
    if (p == nullptr) return;
    p[0] = static_cast<unsigned char>(day);
    p[1] = static_cast<unsigned char>(month);
    // The year is stored low byte first: 2024 (0x07E8) gives p[2] = 0xE8 and p[3] = 0x07.
    p[2] = static_cast<unsigned char>(year & 0xFF);
    p[3] = static_cast<unsigned char>(year >> 8);
}

void putTime(unsigned char* p, int hours, int minutes, int seconds) {
    if (p == nullptr) return;
    // Hundredths are always zero; only whole seconds are generated.
    p[0] = 0;
    p[1] = static_cast<unsigned char>(seconds);
    p[2] = static_cast<unsigned char>(minutes);
    p[3] = static_cast<unsigned char>(hours);
}

void putRandomDate(DemoRandom& random, unsigned char* p, int firstYear, int lastYear) {
    // Days stop at 28, so every month and year drawn gives a real calendar date.
    putDate(p, static_cast<int>(random.range(firstYear, lastYear)),
            static_cast<int>(random.range(1, 12)), static_cast<int>(random.range(1, 28)));
}

// Upper-case letters are lowered, and spaces and apostrophes become dots, so "O'Brien" gives
// "o.brien" and "da Silva" gives "da.silva". Text longer than size - 1 is cut short, and out is
// always terminated.
void lowerInto(char* out, size_t size, const char* text) {
    size_t n = 0;
    for (; text[n] != '\0' && n + 1 < size; ++n) {
        char c = text[n];
        out[n] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a')
                                      : (c == ' ' || c == '\'' ? '.' : c);
    }
    out[n] = '\0';
}

// Records of a fixed-length file: every record is the file's record extent.
int fixedLength(const DictionaryDef& definition) {
    // The buffer passed to DemoRecord is the whole record extent, and every insert writes
    // record.size() bytes.
    return definition.recordExtent;
}

}  // namespace

// A size below 1 is raised to 1. For example, size 1000 gives 1000 customers, 5000 orders, 96
// products, 24 all-types records and 20 payroll records; the last three counts never depend on
// size.
DemoCounts countsForSize(int64_t size) {
    if (size < 1) size = 1;
    return DemoCounts{size, size * 5, kProductCount, 24, 20};
}

uint16_t fillCustomers(BtrieveFile& file, const DictionaryDef& definition, int64_t count,
                       int batchSize) {
    DemoRandom random(kCustomerSeed);
    DemoRecord record(definition, fixedLength(definition));
    BatchInserter inserter(file, batchSize);
    char text[96];
    // Each record makes the same draws whatever count is, so customer n is identical in every run
    // of any size of at least n.
    for (int64_t number = 1; number <= count; ++number) {
        record.clear();
        // The name and the city are drawn before any field is set, and all later fields of the
        // record use those same picks.
        const char* first = random.pick(kFirstNames);
        const char* last = random.pick(kLastNames);
        const City& city = random.pick(kCities);
        record.set("Customer_No", number);
        std::snprintf(text, sizeof text, "%s %s", first, last);
        record.set("Name", text);
        std::snprintf(text, sizeof text, "%d %s", static_cast<int>(random.range(1, 240)),
                      random.pick(kStreets));
        record.set("Street", text);
        record.set("City", city.name);
        // The Postcode is padded with zeros to five digits; 1000 becomes "01000".
        std::snprintf(text, sizeof text, "%05d", static_cast<int>(random.range(1000, 99999)));
        record.set("Postcode", text);
        record.set("Country", city.country);
        std::snprintf(text, sizeof text, "%s %07d", city.phonePrefix,
                      static_cast<int>(random.range(0, 9999999)));
        record.set("Phone", text);
        char lowerFirst[32];
        char lowerLast[32];
        lowerInto(lowerFirst, sizeof lowerFirst, first);
        lowerInto(lowerLast, sizeof lowerLast, last);
        std::snprintf(text, sizeof text, "%s.%s%" PRId64 "@example.com", lowerFirst, lowerLast,
                      number % 1000);
        record.set("Email", text);
        // Whole-amount steps of 50000 cents give limits from 500.00 to 20000.00 in steps of
        // 500.00.
        centsText(text, sizeof text, random.range(1, 40) * 50000);
        record.set("Credit_Limit", text);
        // Four decimals suit the Currency field: an integer part of 42 and a fraction draw of 37
        // give "42.3700".
        std::snprintf(text, sizeof text, "%" PRId64 ".%04d", random.range(-2000, 15000),
                      static_cast<int>(random.range(0, 99) * 100));
        record.set("Balance", text);
        putRandomDate(random, record.bytesOf("Since"), 1995, 2025);
        record.set("Active", random.chance(85) ? "Y" : "N");
        inserter.insert(record.data(), record.size());
    }
    return inserter.finish();
}

uint16_t fillOrders(BtrieveFile& file, const DictionaryDef& definition, int64_t count,
                    int64_t customers, int batchSize) {
    // Repeated entries give "S" two of the seven slots and "D" three of them.
    static const char* const kStatuses[] = {"O", "S", "S", "D", "D", "D", "C"};
    static const char* const kComments[] = {"Deliver to side door", "Gift wrap",
                                            "Call before delivery", "Urgent",
                                            "Leave with neighbour", "Invoice by email"};
    DemoRandom random(kOrderSeed);
    DemoRecord record(definition, fixedLength(definition));
    BatchInserter inserter(file, batchSize);
    char text[64];
    for (int64_t i = 0; i < count; ++i) {
        record.clear();  // Order No 0: the engine assigns the next number
        // A customers value below 1 is treated as 1, so every order refers to a customer number of
        // at least 1.
        record.set("Customer_No", random.range(1, customers < 1 ? 1 : customers));
        putRandomDate(random, record.bytesOf("Order_Date"), 2015, 2025);
        putTime(record.bytesOf("Order_Time"), static_cast<int>(random.range(8, 19)),
                static_cast<int>(random.range(0, 59)), static_cast<int>(random.range(0, 59)));
        const Product product = productAt(static_cast<int>(random.range(0, kProductCount - 1)));
        record.set("Product_Code", product.code);
        // Small quantities of 1 to 5 are the common case; the other branch gives 6 to 250.
        const int64_t quantity = random.chance(80) ? random.range(1, 5) : random.range(6, 250);
        record.set("Quantity", quantity);
        centsText(text, sizeof text, product.priceCents);
        record.set("Unit_Price", text);
        // Currency holds the amount times 10000; the text takes four decimals.
        const int64_t cents = quantity * product.priceCents;
        // With quantity 3 and a unit price of 1485 cents, the amount is 4455 cents, written as
        // "44.5500".
        std::snprintf(text, sizeof text, "%" PRId64 ".%02d00", cents / 100,
                      static_cast<int>(cents % 100));
        record.set("Amount", text);
        record.set("Status", random.pick(kStatuses));
        // When the draw fails, Comment stays as clear() left it. The pick is then skipped, so
        // later draws depend on this outcome.
        if (random.chance(20)) record.set("Comment", random.pick(kComments));
        inserter.insert(record.data(), record.size());
    }
    return inserter.finish();
}

uint16_t fillProducts(BtrieveFile& file, const DictionaryDef& definition, int batchSize) {
    DemoRecord record(definition, fixedLength(definition));
    BatchInserter inserter(file, batchSize);
    char text[64];
    // No random source is used, so the product file is identical on every run. Its codes are the
    // same ones fillOrders draws through productAt.
    for (int i = 0; i < kProductCount; ++i) {
        const Product product = productAt(i);
        record.clear();
        record.set("Product_Code", product.code);
        record.set("Description", product.description);
        record.set("Category", product.category);
        centsText(text, sizeof text, product.priceCents);
        record.set("Price", text);
        // The stock level cycles below 500; for i = 13 it is 481.
        record.set("In_Stock", static_cast<int64_t>((i * 37) % 500));
        // Quarter kilograms: exact in a 4-byte float.
        std::snprintf(text, sizeof text, "%d.%02d", 1 + i % 12, (i % 4) * 25);
        // For i = 13 the weight is "2.25": 1 + 13 % 12 = 2, and (13 % 4) * 25 = 25.
        record.set("Weight_Kg", text);
        // Products 10, 21, 32 and every 11th after them are marked discontinued.
        record.set("Discontinued", i % 11 == 10 ? "Y" : "N");
        inserter.insert(record.data(), record.size());
    }
    return inserter.finish();
}

uint16_t fillAllTypes(BtrieveFile& file, const DictionaryDef& definition, int batchSize) {
    static const char* const kWords[] = {"alpha", "Bravo", "charlie", "DELTA", "echo", "Foxtrot"};
    DemoRandom random(kAllTypesSeed);
    // The Note field's own offset and size are used when the definition has them; otherwise the
    // fallback values match the Note entry of the demo schema.
    const FieldDef* note = definition.fields.findByName("Note");
    const int noteOffset = note != nullptr ? note->position : 175;
    const int noteSize = note != nullptr ? note->size : 200;
    // The buffer reaches the end of Note, the last field, so it can hold the longest note.
    DemoRecord record(definition, noteOffset + noteSize);
    BatchInserter inserter(file, batchSize);
    // The count is the fixed all-types count (24), whatever size the demo is built with.
    const int64_t count = countsForSize(1).allTypes;
    char text[256];
    for (int64_t i = 1; i <= count; ++i) {
        // Every third record (i = 3, 6, 9, ...) gets negative values in the signed fields.
        const int64_t sign = i % 3 == 0 ? -1 : 1;
        record.clear();
        record.set("Id", i);
        std::snprintf(text, sizeof text, "%s %02" PRId64, random.pick(kWords), i);
        record.set("Name", text);
        // The ends of the small ranges come first.
        record.set("Tiny", i == 1 ? 127 : i == 2 ? -128 : sign * random.range(0, 127));
        record.set("Small", i == 1 ? 32767 : i == 2 ? -32768 : sign * random.range(0, 32767));
        record.set("Big", sign * random.range(0, INT64_MAX / 4));
        // The fractions .0, .25, .50 and .75 are exact in binary floating point, so a 4-byte float
        // keeps them unchanged.
        std::snprintf(text, sizeof text, "%s%d.%d", sign < 0 ? "-" : "",
                      static_cast<int>(random.range(0, 9999)),
                      static_cast<int>(random.range(0, 3)) * 25);
        record.set("Single", text);
        // The fractions run in eighths from .000 to .875, which are also exact in binary.
        std::snprintf(text, sizeof text, "%s%d.%03d", sign < 0 ? "-" : "",
                      static_cast<int>(random.range(0, 999999)),
                      static_cast<int>(random.range(0, 7)) * 125);
        record.set("Double", text);
        // Extended receives the same text as Double, so the two fields can be compared side by
        // side.
        record.set("Extended", text);
        putRandomDate(random, record.bytesOf("Day"), 1980, 2030);
        putTime(record.bytesOf("Clock"), static_cast<int>(random.range(0, 23)),
                static_cast<int>(random.range(0, 59)), static_cast<int>(random.range(0, 59)));
        std::snprintf(text, sizeof text, "%s%d.%03d", sign < 0 ? "-" : "",
                      static_cast<int>(random.range(0, 9999999)),
                      static_cast<int>(random.range(0, 999)));
        record.set("Packed", text);
        // Types the program shows but does not convert get plausible bytes.
        if (unsigned char* money = record.bytesOf("Money")) {
            // The bytes are copied only when the field exists; the last byte differs with the
            // record's sign.
            std::memcpy(money, "\x00\x00\x12\x34\x50", 5);
            money[5] = sign < 0 ? 0x0D : 0x0F;
        }
        if (unsigned char* numeric = record.bytesOf("Numeric")) std::memcpy(numeric, "0001234E", 8);
        record.set("Flag", i % 2 == 0 ? "Y" : "N");
        std::snprintf(text, sizeof text, "%s%d.5", sign < 0 ? "-" : "",
                      static_cast<int>(random.range(0, 9999)));
        record.set("BFloat4", text);
        record.set("BFloat8", text);
        std::snprintf(text, sizeof text, "%s-%" PRId64, random.pick(kWords), i);
        record.set("LString", text);
        record.set("ZString", random.pick(kWords));
        record.set("Word", i == 1 ? 65535 : random.range(0, 65535));
        record.set("Quad", random.range(0, INT64_MAX));
        // Sequence is never set, so it stays as clear() left it, just as Order No does in
        // fillOrders.
        record.set("Bit", i % 3 == 0 ? "T" : "N");
        if (unsigned char* sts = record.bytesOf("NumericSTS"))
            std::memcpy(sts, sign < 0 ? "00042-" : "00042+", 6);
        if (unsigned char* sa = record.bytesOf("NumericSA"))
            std::memcpy(sa, sign < 0 ? "00042r" : "000422", 6);
        std::snprintf(text, sizeof text, "%" PRId64 ".%04d", sign * random.range(0, 99999999),
                      static_cast<int>(random.range(0, 9999)));
        record.set("Currency", text);
        if (unsigned char* lvar = record.bytesOf("Lvar")) std::memcpy(lvar, "\x08\x00LVARDATA", 10);
        std::snprintf(text, sizeof text, "Note %" PRId64 ": %s", i,
                      i % 4 == 0
                          ? "a longer note that runs past the width of its column in the grid"
                          : "short");
        record.set("Note", text);
        // The record ends just after the note's terminator. For example, "Note 1: short" has 13
        // characters, giving a length of 175 + 14 = 189; every fourth record carries the long note
        // instead.
        const int length = noteOffset + static_cast<int>(std::strlen(text)) + 1;
        // Only length bytes are inserted, so records in this file vary in length.
        inserter.insert(record.data(), length);
    }
    return inserter.finish();
}

uint16_t fillPayroll(BtrieveFile& file, const DictionaryDef& definition, int batchSize) {
    static const char* const kDepartments[] = {"Sales", "Accounts", "Warehouse", "IT",
                                               "Management"};
    DemoRandom random(kPayrollSeed);
    DemoRecord record(definition, fixedLength(definition));
    BatchInserter inserter(file, batchSize);
    // The file holds 20 employees, numbered 101 to 120.
    const int64_t count = countsForSize(1).payroll;
    char text[64];
    for (int64_t number = 1; number <= count; ++number) {
        record.clear();
        record.set("Employee_No", 100 + number);
        std::snprintf(text, sizeof text, "%s %s", random.pick(kFirstNames),
                      random.pick(kLastNames));
        record.set("Name", text);
        record.set("Department", random.pick(kDepartments));
        // Salaries are whole thousands from 22000.0000 to 95000.0000, with four decimals for the
        // Currency field.
        std::snprintf(text, sizeof text, "%" PRId64 ".0000", random.range(22, 95) * 1000);
        record.set("Salary", text);
        putRandomDate(random, record.bytesOf("Hired"), 1990, 2025);
        inserter.insert(record.data(), record.size());
    }
    return inserter.finish();
}

}  // namespace kvx::demo
