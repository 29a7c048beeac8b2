// Reading the visible records of a browse window: first, last, next,
// previous, the searches by key value and the re-read of a row, each moving
// past the records the filter or the key range hides, with the
// "Searching..." window and Escape for long skips.
#include <cstring>

#include "app/BrowseWindow.h"
#include "btrieve/BtrieveFile.h"
#include "tui/Colours.h"
#include "tui/Dialog.h"
#include "tui/MessageBox.h"

namespace kvx {

namespace {
constexpr int kEndOfFile = 9;
constexpr int kKeyNotFound = 4;
constexpr int kProgressEvery = 100;  // skipped records between progress updates
}  // namespace

// Runs before every engine read, so each read starts with the data length at the full buffer size
// and with no bytes of the previous record left in the buffer.
void BrowseWindow::prepareRead() {
    file->setDataLength(static_cast<std::uint16_t>(recordBufferSize));
    std::memset(recordBuffer, 0, static_cast<std::size_t>(recordBufferSize));
}

int BrowseWindow::readOnce(ReadOp op, void* key, void* record, int index) {
    prepareRead();
    switch (op) {
        case ReadOp::StepFirst:
            return file->stepFirst(key, record);
        case ReadOp::StepLast:
            return file->stepLast(key, record);
        case ReadOp::StepNext:
            return file->stepNext(key, record);
        case ReadOp::StepPrevious:
            return file->stepPrevious(key, record);
        case ReadOp::GetFirst:
            return file->getFirst(key, record, index);
        case ReadOp::GetLast:
            return file->getLast(key, record, index);
        case ReadOp::GetNext:
            return file->getNext(key, record, index);
        case ReadOp::GetPrevious:
            return file->getPrevious(key, record, index);
        case ReadOp::GetGreater:
            return file->getGreater(key, record, index);
        case ReadOp::GetGreaterOrEqual:
            return file->getGreaterOrEqual(key, record, index);
        case ReadOp::GetLess:
            return file->getLess(key, record, index);
        case ReadOp::GetLessOrEqual:
            return file->getLessOrEqual(key, record, index);
    }
    // Reached only by an operation outside the switch, which then reads as the end of the records.
    return kEndOfFile;
}

// Example with a filter hiding two records: the first read finds A (hidden), two next reads find B
// (hidden) and C (shown), and C is answered with 0. A record past an active range ends the loop at
// once instead of being skipped, and the check after the loop turns it into 9.
int BrowseWindow::readVisible(ReadOp first, ReadOp next, void* key, void* record, int index) {
    int status = readOnce(first, key, record, index);
    while (status == 0) {
        if (rangeActive && !inKeyRange(static_cast<const char*>(key))) break;
        if (passesFilter()) break;
        // Escape while skipping answers 9 like the end of the records, so callers need no separate
        // case for a stopped search.
        if (noteSkippedRecord(key, index)) {
            status = kEndOfFile;
            break;
        }
        status = readOnce(next, key, record, index);
    }
    // The "Searching..." window lives for one read only; a read that found a visible record at
    // once never opened it.
    closeSearching();
    if (status == 0 && rangeActive && !inKeyRange(static_cast<const char*>(key)))
        status = kEndOfFile;
    return status;
}

bool BrowseWindow::noteSkippedRecord(const void* key, int index) {
    // Opened at the first skipped record. The progress bar exists only when reading by an index,
    // the only case that calls findPercentage; pollCount starting at kProgressEvery makes the
    // first skip update it at once.
    if (!searchingDialog) {
        searchingDialog = new Dialog(-1, -2, 28, 5, colourTable[0], 0);
        searchingDialog->addText(-1, 1, "Searching...", 0);
        if (index >= 0) {
            percent = 0.0f;
            pollCount = kProgressEvery;
            searchingDialog->addProgress(1, 2, 24, percent);
        }
    }
    if (index >= 0) {
        // After an update pollCount counts up from 0, so the bar is refreshed on every 101st
        // skipped record; when findPercentage fails, percent keeps its last value.
        if (pollCount >= kProgressEvery) {
            float found = 0.0f;
            if (file->findPercentage(found, key, index) == 0) percent = found / 100.0f;
            searchingDialog->redraw(-1);
            pollCount = 0;
        } else {
            ++pollCount;
        }
    }
    return escapePressed();
}

void BrowseWindow::closeSearching() {
    delete searchingDialog;
    searchingDialog = nullptr;
}

// A negative index reads in physical order with the step operations; with an active range the read
// starts at the first key not below lowKey instead of the first record, and that bound overwrites
// the caller's key buffer.
int BrowseWindow::firstRecord(void* key, void* record, int index) {
    if (index < 0) return readVisible(ReadOp::StepFirst, ReadOp::StepNext, key, record, index);
    if (rangeActive) {
        std::memcpy(key, lowKey, BtrieveFile::kKeyLength);
        return readVisible(ReadOp::GetGreaterOrEqual, ReadOp::GetNext, key, record, index);
    }
    return readVisible(ReadOp::GetFirst, ReadOp::GetNext, key, record, index);
}

// Mirror of firstRecord, starting at the last key not above highKey.
int BrowseWindow::lastRecord(void* key, void* record, int index) {
    if (index < 0) return readVisible(ReadOp::StepLast, ReadOp::StepPrevious, key, record, index);
    if (rangeActive) {
        std::memcpy(key, highKey, BtrieveFile::kKeyLength);
        return readVisible(ReadOp::GetLessOrEqual, ReadOp::GetPrevious, key, record, index);
    }
    return readVisible(ReadOp::GetLast, ReadOp::GetPrevious, key, record, index);
}

int BrowseWindow::nextRecord(void* key, void* record, int index) {
    ReadOp op = index < 0 ? ReadOp::StepNext : ReadOp::GetNext;
    return readVisible(op, op, key, record, index);
}

int BrowseWindow::previousRecord(void* key, void* record, int index) {
    ReadOp op = index < 0 ? ReadOp::StepPrevious : ReadOp::GetPrevious;
    return readVisible(op, op, key, record, index);
}

int BrowseWindow::searchGreaterOrEqual(void* key, void* record, int index) {
    return readVisible(ReadOp::GetGreaterOrEqual, ReadOp::GetGreater, key, record, index);
}

int BrowseWindow::searchGreater(void* key, void* record, int index) {
    return readVisible(ReadOp::GetGreater, ReadOp::GetGreater, key, record, index);
}

int BrowseWindow::searchLessOrEqual(void* key, void* record, int index) {
    return readVisible(ReadOp::GetLessOrEqual, ReadOp::GetLess, key, record, index);
}

int BrowseWindow::searchLess(void* key, void* record, int index) {
    return readVisible(ReadOp::GetLess, ReadOp::GetLess, key, record, index);
}

// Reads by position, then applies the same filter and range as readVisible; 4 means the record
// exists but is hidden, which the scroll and page methods accept as a point to step from.
int BrowseWindow::readRow(std::uint32_t position, void* key, void* record, int index) {
    prepareRead();
    int status = file->getDirect(position, key, record, index);
    if (status != 0) return status;
    if (!passesFilter()) return kKeyNotFound;
    if (rangeActive && !inKeyRange(static_cast<const char*>(key))) return kKeyNotFound;
    return 0;
}

// The terminator at kKeyLength lets the copied key be compared as text by inKeyRange; started is
// set so run does not refill the page a second time.
int BrowseWindow::showFromKey(const void* key) {
    std::memcpy(keyBuffer, key, BtrieveFile::kKeyLength);
    keyBuffer[BtrieveFile::kKeyLength] = 0;
    int status = searchGreaterOrEqual(keyBuffer, recordBuffer, indexNumber);
    if (status != 0) return status;
    rows[0].position = file->getPosition();
    cursorRow = 0;
    refreshPage();
    started = true;
    return 0;
}

bool BrowseWindow::passesFilter() {
    return true;
}

bool BrowseWindow::inKeyRange(const char* key) {
    return Estring::compare(key, lowKey) >= 0 && Estring::compare(key, highKey) <= 0;
}

bool BrowseWindow::matchSearchText(Estring&, char*) {
    return false;
}

}  // namespace kvx
