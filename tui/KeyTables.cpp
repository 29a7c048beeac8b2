// The two fixed Alt-key tables of (scan code, character) pairs.
#include "tui/KeyTables.h"

namespace kvx {

namespace {

struct ScanChar {
    int scan;
    char ch;
};

// Maps unshifted characters to their scans. Each character appears once, so scanFor's first match
// is the only one. Uppercase letters are absent; altKeyFor looks up the lowercase letter instead.
constexpr ScanChar kAltTable[] = {
    {30, 'a'},  {48, 'b'},  {46, 'c'},  {32, 'd'},  {18, 'e'},  {33, 'f'},  {34, 'g'},  {35, 'h'},
    {23, 'i'},  {36, 'j'},  {37, 'k'},  {38, 'l'},  {50, 'm'},  {49, 'n'},  {24, 'o'},  {25, 'p'},
    {16, 'q'},  {19, 'r'},  {31, 's'},  {20, 't'},  {22, 'u'},  {47, 'v'},  {17, 'w'},  {45, 'x'},
    {21, 'y'},  {44, 'z'},  {51, ','},  {120, '1'}, {121, '2'}, {122, '3'}, {123, '4'}, {124, '5'},
    {125, '6'}, {126, '7'}, {127, '8'}, {128, '9'}, {129, '0'}, {52, '.'},  {39, ';'},  {40, '\''},
    {26, '['},  {27, ']'},  {130, '-'}, {131, '='}, {41, '`'},  {43, '\\'},
};

// Shifted characters share scans with the table above, for example 130 for both '-' and '_', so
// the shifted flag alone picks which character is meant.
constexpr ScanChar kAltShiftTable[] = {
    {130, '_'}, {131, '+'}, {120, '!'}, {121, '@'}, {122, '#'}, {123, '$'}, {124, '%'},
    {125, '^'}, {126, '&'}, {128, '('}, {129, ')'}, {26, '{'},  {27, '}'},  {41, '~'},
};

template <int N>
int charFor(const ScanChar (&table)[N], int scan) {
    // A linear search where the first match wins; a scan that is not found gives 0. The character
    // is read as unsigned, so the result is 0-255.
    for (const ScanChar& entry : table)
        if (entry.scan == scan) return static_cast<unsigned char>(entry.ch);
    return 0;
}

template <int N>
int scanFor(const ScanChar (&table)[N], int ch) {
    // Compares as unsigned char, so ch values outside 0-255 never match and give 0.
    for (const ScanChar& entry : table)
        if (static_cast<unsigned char>(entry.ch) == ch) return entry.scan;
    return 0;
}

}  // namespace

int altCharForScan(int scan, bool shifted) {
    // The same scan gives different characters in the two tables: 130 is '-' when unshifted and
    // '_' when shifted.
    return shifted ? charFor(kAltShiftTable, scan) : charFor(kAltTable, scan);
}

int scanForAltChar(int ch, bool shifted) {
    return shifted ? scanFor(kAltShiftTable, ch) : scanFor(kAltTable, ch);
}

}  // namespace kvx
