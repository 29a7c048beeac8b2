// The browse window's page and key loop: construction, drawing the rows, the
// navigation keys, the mouse, incremental search and scrolling one record at
// a time. The visible-record reads are in BrowseReads.cpp.
#include "app/BrowseWindow.h"

#include <algorithm>
#include <cstring>

#include "btrieve/BtrieveFile.h"
#include "tui/Colours.h"
#include "tui/Dialog.h"
#include "tui/Input.h"
#include "tui/InputEvent.h"

namespace kvx {

namespace {
constexpr int kBrowseColour = 14;
constexpr int kCursorColour = 15;
constexpr int kHeadingAttr = 0x2F;
constexpr int kHeadingRows = 3;
}  // namespace

// Row 0 is anchored on the first visible record before anything is drawn; refreshPage falls back
// to firstRecord whenever that anchor cannot be re-read. File flag bit 1 gives variable-length
// records the fixed 32768-byte buffer.
BrowseWindow::BrowseWindow(BtrieveFile& browsed, int x, int y, int width, int height,
                           const char* heading, const char* title, int index)
    : RawWindow(x, y, width, height, colourTable[kBrowseColour], colourTable[kBrowseColour]),
      visibleWidth(clientWidth()),
      rowCount(clientHeight() - (heading ? kHeadingRows : 0)),
      file(&browsed),
      indexNumber(index) {
    // At least one row, so rows[0] exists for every anchor read even in a window too short for its
    // heading.
    if (rowCount < 1) rowCount = 1;
    recordBufferSize = browsed.dataLength();
    if (browsed.fileFlags() & 1) {
        variableLength = true;
        recordBufferSize = kVariableRecordBuffer;
    }
    if (recordBufferSize < 1) recordBufferSize = 1;
    recordBuffer = new unsigned char[static_cast<std::size_t>(recordBufferSize)];
    rows.resize(static_cast<std::size_t>(rowCount));
    if (firstRecord(keyBuffer, recordBuffer, indexNumber) == 0)
        rows[0].position = file->getPosition();
    if (title) writeCentred(-1, Estring(" ") + title + " ", attr);
    if (heading) {
        writeText(0, 1, Estring(heading).padRight(visibleWidth, ' ').left(visibleWidth),
                  kHeadingAttr);
        // Moving the origin down three rows makes row 0 of every later writeText the first row
        // under the headings, and firstListRow follows it for the mouse.
        originY += kHeadingRows;
    }
}

BrowseWindow::~BrowseWindow() {
    closeSearching();
    closeSearchPopup();
    delete[] recordBuffer;
}

bool BrowseWindow::handleKey(int key) {
    return key == key::Enter || key == key::Escape;
}

void BrowseWindow::drawRow(const BrowseRow& row, int i, bool highlighted) {
    // columnOffset scrolls sideways; padding blanks the rest of the row when the text is shorter
    // than the window.
    Estring shown = row.text.mid(columnOffset, visibleWidth).padRight(visibleWidth, ' ');
    writeText(0, i, shown, colourTable[highlighted ? kCursorColour : kBrowseColour]);
}

void BrowseWindow::drawRows() {
    for (int i = 0; i < rowCount; ++i) drawRow(rows[static_cast<std::size_t>(i)], i, false);
}

void BrowseWindow::drawCursorRow(bool highlighted) {
    drawRow(rows[static_cast<std::size_t>(cursorRow)], cursorRow, highlighted);
}

// A failed re-read includes 4, an anchor record now hidden, so the page restarts at the first
// visible record. nextRecord is skipped after the last row, so the file ends on the last row
// shown.
bool BrowseWindow::refreshPage() {
    int status = readRow(rows[0].position, keyBuffer, recordBuffer, indexNumber);
    if (status != 0) status = firstRecord(keyBuffer, recordBuffer, indexNumber);
    int i = 0;
    for (; i < rowCount && status == 0; ++i) {
        BrowseRow& row = rows[static_cast<std::size_t>(i)];
        row.position = file->getPosition();
        formatRecord(row.text);
        drawRow(row, i, false);
        if (i + 1 < rowCount) status = nextRecord(keyBuffer, recordBuffer, indexNumber);
    }
    filled = i;
    for (; i < rowCount; ++i) {
        BrowseRow& row = rows[static_cast<std::size_t>(i)];
        row.text = "";
        drawRow(row, i, false);
    }
    // Example: 3 filled rows and cursorRow 7 give 2; an empty page gives 0.
    cursorRow = std::clamp(cursorRow, 0, std::max(filled - 1, 0));
    return filled > 0;
}

bool BrowseWindow::scrollBack() {
    int status = readRow(rows[0].position, keyBuffer, recordBuffer, indexNumber);
    // 4 is accepted: a hidden top record is still a place to step back from.
    if (status != 0 && status != 4) return false;
    if (previousRecord(keyBuffer, recordBuffer, indexNumber) != 0) return false;
    // The screen lines move down one and the vector rotates right, so the old bottom row drops off
    // and row 0 is free for the earlier record.
    scroll(0, 0, visibleWidth, rowCount, -1);
    std::rotate(rows.rbegin(), rows.rbegin() + 1, rows.rend());
    rows[0].position = file->getPosition();
    formatRecord(rows[0].text);
    drawRow(rows[0], 0, false);
    if (filled < rowCount) ++filled;
    return true;
}

bool BrowseWindow::scrollForward() {
    if (filled == 0) return false;
    BrowseRow& last = rows[static_cast<std::size_t>(filled - 1)];
    int status = readRow(last.position, keyBuffer, recordBuffer, indexNumber);
    if (status != 0 && status != 4) return false;
    if (nextRecord(keyBuffer, recordBuffer, indexNumber) != 0) return false;
    if (filled < rowCount) {
        // Room left on the page: the new record takes the next free row.
        BrowseRow& row = rows[static_cast<std::size_t>(filled)];
        row.position = file->getPosition();
        formatRecord(row.text);
        drawRow(row, filled, false);
        ++filled;
        return true;
    }
    // A full page scrolls up: the top row leaves and the freed last row takes the new record.
    scroll(0, 0, visibleWidth, rowCount, 1);
    std::rotate(rows.begin(), rows.begin() + 1, rows.end());
    BrowseRow& row = rows.back();
    row.position = file->getPosition();
    formatRecord(row.text);
    drawRow(row, rowCount - 1, false);
    return true;
}

// Steps back at most rowCount records, moving the anchor each time; with 20 rows and 5 earlier
// records the page starts 5 records up. With none earlier, only the cursor moves to the top.
void BrowseWindow::keyPageUp() {
    int status = readRow(rows[0].position, keyBuffer, recordBuffer, indexNumber);
    int steps = 0;
    if (status == 0 || status == 4) {
        for (int i = 0; i < rowCount; ++i) {
            if (previousRecord(keyBuffer, recordBuffer, indexNumber) != 0) break;
            rows[0].position = file->getPosition();
            ++steps;
        }
    }
    if (steps > 0)
        refreshPage();
    else
        cursorRow = 0;
}

void BrowseWindow::keyPageDown() {
    // A partly filled page already shows the last visible record, so only the cursor moves.
    if (filled < rowCount) {
        cursorRow = std::max(filled - 1, 0);
        return;
    }
    int status = readRow(rows[static_cast<std::size_t>(rowCount - 1)].position, keyBuffer,
                         recordBuffer, indexNumber);
    if (status != 0 && status != 4) return;
    if (nextRecord(keyBuffer, recordBuffer, indexNumber) != 0) return;
    rows[0].position = file->getPosition();
    refreshPage();
}

void BrowseWindow::keyHome() {
    if (firstRecord(keyBuffer, recordBuffer, indexNumber) != 0) return;
    std::uint32_t position = file->getPosition();
    if (position != rows[0].position) {
        rows[0].position = position;
        refreshPage();
    }
    cursorRow = 0;
}

void BrowseWindow::keyEnd() {
    if (filled < rowCount) {
        cursorRow = std::max(filled - 1, 0);
        return;
    }
    if (lastRecord(keyBuffer, recordBuffer, indexNumber) != 0) return;
    std::uint32_t position = file->getPosition();
    // Steps back up to rowCount - 1 times from the last record so the page ends on it; with fewer
    // records the page starts at the first.
    for (int i = 1; i < rowCount; ++i) {
        if (previousRecord(keyBuffer, recordBuffer, indexNumber) != 0) break;
        position = file->getPosition();
    }
    rows[0].position = position;
    refreshPage();
    cursorRow = std::max(std::min(rowCount, filled) - 1, 0);
}

void BrowseWindow::closeSearchPopup() {
    delete searchPopup;
    searchPopup = nullptr;
}

void BrowseWindow::clearSearch() {
    searchText = "";
    closeSearchPopup();
}

void BrowseWindow::openSearchPopup() {
    // One blank column on either side of the text; the popup is placed at getRight() - width on
    // the window's bottom line.
    int width = searchText.length() + 2;
    searchPopup = new RawWindow(getRight() - width, getBottom(), width, 1,
                                colourTable[kBrowseColour], -1, true);
    searchPopup->writeText(1, 0, searchText);
}

void BrowseWindow::searchByTyping(int ch) {
    // Letters are upper-cased before matching; a character that matches nothing is taken back and
    // the page stays as it was.
    if (ch >= 'a' && ch <= 'z') ch -= 'a' - 'A';
    searchText += static_cast<char>(ch);
    if (!matchSearchText(searchText, keyBuffer)) {
        searchText = searchText.dropRight(1);
        return;
    }
    rows[0].position = file->getPosition();
    refreshPage();
    closeSearchPopup();
    openSearchPopup();
    cursorRow = 0;
}

int BrowseWindow::handleMouse(int kind, int screenRow) {
    // n is the row within the list, negative above it.
    int n = screenRow - firstListRow();
    if (kind == EV_LEFT_DOWN || kind == EV_LEFT_DRAG) {
        if (n >= 0 && n < filled) {
            cursorRow = n;
        } else if (n < 0) {
            cursorRow = 0;
            while (scrollBack() && !inputPending()) {
            }
        } else if (n == rowCount && filled == rowCount) {
            cursorRow = rowCount - 1;
            while (scrollForward() && !inputPending()) {
            }
        }
    } else if (kind == EV_LEFT_DOUBLE && n >= 0 && n < filled) {
        cursorRow = n;
        return key::Enter;
    }
    return -1;
}

int BrowseWindow::run(void* out) {
    // Physical order has no key to compare, so the key range is switched off.
    if (indexNumber < 0) rangeActive = false;
    // started keeps a page set up by showFromKey from being refilled.
    if (!started) {
        refreshPage();
        started = true;
    }
    searchText = "";
    int result = 0;
    for (;;) {
        drawCursorRow(true);
        setCursorSize(0);
        closeSearching();
        InputEvent event;
        getEvent(event);
        int key = event.kind == EV_KEY ? event.key : -1;
        // The highlight is taken off before handling, so a moved cursor leaves no highlighted row
        // behind.
        drawCursorRow(false);
        // On an empty page only keys that handleKey accepts are handled; any other ends run with
        // 0.
        if (filled == 0 && !handleKey(key)) {
            result = 0;
            break;
        }
        switch (key) {
            case key::Up:
                clearSearch();
                if (cursorRow > 0)
                    --cursorRow;
                else
                    scrollBack();
                break;
            case key::Down:
                clearSearch();
                // On the last screen row Down scrolls; above it the cursor moves only onto filled
                // rows.
                if (cursorRow < rowCount - 1) {
                    if (cursorRow + 1 < filled) ++cursorRow;
                } else {
                    scrollForward();
                }
                break;
            case key::PgUp:
                clearSearch();
                keyPageUp();
                break;
            case key::PgDn:
                clearSearch();
                keyPageDown();
                break;
            case key::Home:
                clearSearch();
                keyHome();
                break;
            case key::End:
                clearSearch();
                keyEnd();
                break;
            case -1:
                if (event.kind != EV_KEY) key = handleMouse(event.kind, event.row);
                break;
            default:
                if (key >= 32 && key <= 255) searchByTyping(key);
                break;
        }
        if (filled == 0 || handleKey(key)) {
            result = key;
            break;
        }
    }
    // The re-read leaves the cursor record in recordBuffer and its status in currentStatus; out is
    // zeroed over the whole buffer size and receives at most the file's data length.
    currentStatus = readRow(rows[static_cast<std::size_t>(cursorRow)].position, keyBuffer,
                            recordBuffer, indexNumber);
    if (currentStatus == 0 && out) {
        std::memset(out, 0, static_cast<std::size_t>(recordBufferSize));
        std::memcpy(
            out, recordBuffer,
            std::min<std::size_t>(file->dataLength(), static_cast<std::size_t>(recordBufferSize)));
    }
    clearSearch();
    closeSearching();
    return result;
}

}  // namespace kvx
