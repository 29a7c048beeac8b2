// The table of status texts and its lookup.
#include "btrieve/StatusText.h"

namespace kvx {
namespace {

// One status code and its text; the texts are string literals, so the entries own nothing.
struct StatusEntry {
    int code;
    const char* text;  // nullptr ends the table
};

// Kept in ascending code order only for reading: the lookup scans linearly, the first entry with a
// matching code wins, and the final null-text entry must stay last because only it stops the scan.
// Statuses the program produces itself, such as 65535 for a file mutex that could not be taken,
// have no entry here.
const StatusEntry kStatusTable[] = {
    {0, "No Error"},
    {1, "Invalid Function"},
    {2, "I/O Error"},
    {3, "File Not Open"},
    {4, "Key Value Not Found"},
    {5, "Duplicate Key Value"},
    {6, "Invalid Key Number"},
    {7, "Different Key Number"},
    {8, "Invalid Positioning"},
    {9, "End Of File"},
    {10, "Modifiable Key Value Error"},
    {11, "Invalid Filename"},
    {12, "File Not Found"},
    {14, "Pre-Image Create/Open Error"},
    {15, "Pre-Image I/O Error"},
    {17, "Close Error"},
    {18, "Disk Full"},
    {19, "Unrecoverable Error"},
    {20, "MKDE Inactive"},
    // Our engine answers 21 when a key buffer is too short; the program always
    // offers 255 bytes, but other callers of the table may meet it.
    {21, "Key Buffer Too Short"},
    {22, "Data Buffer Length Error"},
    {24, "Page Size Error"},
    {25, "Create I/O Error"},
    {26, "Invalid Number Of Keys"},
    {27, "Invalid Key Position"},
    {28, "Invalid Record Length"},
    {29, "Invalid Key Length"},
    {30, "Not A MKDE Compatible File"},
    {35, "Directory Error"},
    {36, "Transaction Error"},
    {37, "Transaction Is Active"},
    {38, "Transaction Control File I/O Error"},
    {39, "End/Abort Transaction Error"},
    {41, "Operation Not Allowed"},
    {42, "Incomplete Accelerated Access"},
    {43, "Invalid Record Address"},
    {44, "Null Key Path"},
    {45, "Inconsistent Key Flags"},
    {46, "Access To File Denied"},
    {48, "Invalid Alternate Collating Sequence Definition"},
    {49, "Key Type Error"},
    {50, "Owner Already Set"},
    {51, "Invalid Owner"},
    {54, "Variable Page Error"},
    {55, "Auto Increment Key Error"},
    {56, "Incomplete Index"},
    {58, "Compression Buffer Too Short"},
    {59, "File Already Exists"},
    {60, "Reject Count Reached"},
    {61, "Extended Operation Work Space Too Small"},
    {62, "Invalid Extended Get Descriptor"},
    {63, "Invalid Extended Insert Data Buffer Length"},
    {64, "Extended Get Filter Limit Reached"},
    {65, "Extended Operation Field Offset Incorrect"},
    {78, "Deadlock Condition Detected"},
    {80, "Record Level Conflict"},
    {81, "Lock Error"},
    {82, "Positioning Lost"},
    {83, "Record Read Outside Transaction"},
    {84, "Record Is Locked"},
    {85, "File Is Locked"},
    {86, "File Table Full"},
    {87, "Handle Table Full"},
    {88, "Incompatible Mode Error"},
    {92, "Transaction Table Full"},
    {93, "Incompatible Record Lock"},
    {94, "Permission Error"},
    {95, "Session Lost"},
    {97, "Communications Buffer Too Small"},
    {100, "No Cache Available"},
    {103, "Chunk Offset Too Large"},
    {104, "Locale Information Not Found"},
    {105, "File Cannot Be Created With Variable Tail Allocation Tables"},
    {106, "Cannot Get Next Chunk"},
    {107, "Pre-6.0 File Cannot Support Chunk Operations"},
    {109, "Semaphore Create/Access Error"},
    {133, "More than 5 concurrent users attempted to access the same"},
    {2001, "DLL Memory Allocation/Access Error"},
    {0, nullptr},
};

}  // namespace

// Keeps the default text whenever the scan reaches the end marker: statusText(65535) gives "65535:
// Unknown Error", while statusText(20) finds its entry and gives "20: MKDE Inactive".
Estring statusText(int code) {
    const char* text = "Unknown Error";
    // The loop tests text, not code, so the end marker's code 0 is never compared; statusText(0)
    // matches the first entry and gives "0: No Error".
    for (const StatusEntry* entry = kStatusTable; entry->text; ++entry) {
        if (entry->code == code) {
            text = entry->text;
            break;
        }
    }
    // The decimal code comes first, then the separator and the text, as every error message shows
    // them.
    return fromInt(code) + ": " + text;
}

}  // namespace kvx
