// BrowseWindow: the scrolling list over the records of one BtrieveFile, one
// record per row, in the order of one index (or physical order), limited to a
// key range and thinned out by a record filter. It holds only the page: each
// row remembers the engine position of its record and every movement re-reads
// around those positions. The file list and the record grid derive from it.
#pragma once

#include <cstdint>
#include <vector>

#include "base/Estring.h"
#include "tui/RawWindow.h"

namespace kvx {

class BtrieveFile;
class Dialog;

// One row of the page: where its record is, and how it looks.
struct BrowseRow {
    std::uint32_t position = 0;
    Estring text;
};

// Ownership: the window owns its record buffer, its rows, the search popup
// and the "Searching..." window; the file is the caller's and must outlive the
// window. Windows opened over the browse window must be closed before it is
// destroyed (screen windows nest).
//
// Failure: reads answer the engine status (0 success, 9 end of the visible
// records or stopped with Escape, 4 for a re-read record that is no longer
// visible); a failed movement leaves the page as it was. Nothing is shown.
//
// Every read goes through recordBuffer and keyBuffer with prepareRead first.
class BrowseWindow : public RawWindow {
  public:
    static constexpr int kKeyBufferSize = 256;
    static constexpr int kVariableRecordBuffer = 32768;

    // x, y, width, height as RawWindow (negative x or y centre). heading and
    // title may be null. A heading keeps client rows 0-2 for the subclass's
    // headings (the heading itself on row 1) and starts the rows below them.
    BrowseWindow(BtrieveFile& file, int x, int y, int width, int height, const char* heading,
                 const char* title, int indexNumber);
    ~BrowseWindow() override;

    // Refills the whole page from the record of row 0 (from the first visible
    // record when that one is gone); true when at least one row is filled.
    virtual bool refreshPage();
    // The row text of the record in recordBuffer.
    virtual void formatRecord(Estring& text) = 0;
    // Whether the record in recordBuffer is shown; the base shows all.
    virtual bool passesFilter();
    // Offered every key after the window's own handling; true ends run().
    // The base ends on Enter and Escape.
    virtual bool handleKey(int key);
    // Whether key (NUL-terminated) lies within lowKey .. highKey, compared
    // without regard to the case of 'A'-'Z'.
    virtual bool inKeyRange(const char* key);
    // Positions the file on the record the typed text leads to; true when the
    // window is to show the page from there. The base never searches.
    virtual bool matchSearchText(Estring& text, char* key);

    // The key loop. Copies the record under the cursor into out (at least
    // recordBufferSize bytes; zeros beyond the record) and returns the key that
    // ended the loop, or 0 when the page was empty and handleKey refused the key.
    int run(void* out);

    // Visible-record reads with the engine operation of their name; on
    // success the record is in record, its key in key, and the engine
    // positioned on it. Skipping invisible records shows "Searching..." and
    // stops with 9 on Escape.
    int firstRecord(void* key, void* record, int index);
    int lastRecord(void* key, void* record, int index);
    int nextRecord(void* key, void* record, int index);
    int previousRecord(void* key, void* record, int index);
    int searchGreaterOrEqual(void* key, void* record, int index);
    int searchGreater(void* key, void* record, int index);
    int searchLessOrEqual(void* key, void* record, int index);
    int searchLess(void* key, void* record, int index);
    // Re-reads the record at position; 4 when it is no longer visible.
    int readRow(std::uint32_t position, void* key, void* record, int index);
    // Shows the page from the first visible record at or after key (255
    // bytes are copied into keyBuffer). Answers the search status.
    int showFromKey(const void* key);

    bool scrollBack();
    bool scrollForward();
    void drawRow(const BrowseRow& row, int i, bool highlighted);
    void drawRows();
    void drawCursorRow(bool highlighted);
    // Data length := recordBufferSize, recordBuffer cleared.
    void prepareRead();

    // Read access for callers and tests.
    int getCursorRow() const { return cursorRow; }
    int getFilled() const { return filled; }
    int getRowCount() const { return rowCount; }
    const BrowseRow& rowAt(int i) const { return rows[static_cast<std::size_t>(i)]; }
    const Estring& currentSearchText() const { return searchText; }
    bool isSearching() const { return searchingDialog != nullptr; }

  protected:
    int visibleWidth;
    int rowCount;
    std::vector<BrowseRow> rows;
    int cursorRow = 0;
    int filled = 0;
    int columnOffset = 0;
    bool started = false;
    int recordBufferSize;
    unsigned char* recordBuffer = nullptr;
    char keyBuffer[kKeyBufferSize] = {};
    BtrieveFile* file;
    int indexNumber;
    // The key range; the 256th byte stays 0 so each is always a terminated text.
    char lowKey[kKeyBufferSize] = {};
    char highKey[kKeyBufferSize] = {};
    bool rangeActive = false;
    int currentStatus = 0;
    RawWindow* searchPopup = nullptr;
    bool variableLength = false;
    Dialog* searchingDialog = nullptr;
    float percent = 0.0f;
    int pollCount = 0;

  private:
    enum class ReadOp {
        StepFirst,
        StepLast,
        StepNext,
        StepPrevious,
        GetFirst,
        GetLast,
        GetNext,
        GetPrevious,
        GetGreater,
        GetGreaterOrEqual,
        GetLess,
        GetLessOrEqual,
    };
    int readOnce(ReadOp op, void* key, void* record, int index);
    // Reads with first, then with next while the record is in range but
    // filtered out; a record outside an active range ends with 9.
    int readVisible(ReadOp first, ReadOp next, void* key, void* record, int index);
    // One skipped record: the "Searching..." window and its progress; true
    // when Escape was pressed.
    bool noteSkippedRecord(const void* key, int index);
    void closeSearching();
    void closeSearchPopup();
    void openSearchPopup();
    void clearSearch();
    int firstListRow() const { return originY; }

    // Navigation keys (the run loop's own handling).
    void keyPageUp();
    void keyPageDown();
    void keyHome();
    void keyEnd();
    void searchByTyping(int ch);
    // Mouse handling; answers the key the event stands for (13 for a
    // double-click on a filled row, otherwise -1).
    int handleMouse(int kind, int screenRow);

    Estring searchText;
};

}  // namespace kvx
