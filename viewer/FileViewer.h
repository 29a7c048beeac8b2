// FileViewer: the record grid of one open data file. A browse window whose
// rows are the file's records formatted as fixed-width columns from the
// field list, under two heading lines (join names, field names), scrolling
// sideways over lines wider than the screen, limited to the key range of the
// current index and to the records the filter expression accepts. Every
// command of the grid is a key handled by handleKey.
#pragma once

#include <memory>

#include "app/BrowseWindow.h"
#include "base/Estring.h"
#include "expr/Variant.h"

namespace kvx {

class BtrieveFile;
class DictionaryDef;
class Expression;

// Ownership: the file and the definition belong to the caller and must
// outlive the viewer (the definition's field list may grow and change while
// the viewer lives: calculated and joined fields, widths, hidden fields). The
// viewer owns its filter text and the expression made from it.
//
// Lifetime: made once per visit of a file; the caller runs the key loop
// (run) again and again until it answers Escape (27) or Alt-X (1045), then
// destroys the viewer, which puts back the screen under it.
//
// Failure: engine errors on commands are shown in message boxes ("Error
// getting record", "Unable to delete record" with the status text); a filter
// that cannot be evaluated on a record hides that record without a message.
class FileViewer : public BrowseWindow {
  public:
    // Over the whole width from screen row 2: the caller passes the screen
    // width and the screen height less 2. Titled with the definition's name;
    // in the order of index 0 when the file has indexes, else physical order.
    FileViewer(BtrieveFile& file, DictionaryDef& dictionary, int width, int height);
    ~FileViewer() override;

    // One grid row: every shown field's display text, each followed by one space.
    void formatRecord(Estring& text) override;
    // True without a filter; otherwise the filter's verdict on recordBuffer.
    bool passesFilter() override;
    // Runs one command (the pre-read of the cursor row comes first, the
    // column clamp, heading redraw and refill after); true for Escape and
    // Alt-X, which end the key loop.
    bool handleKey(int key) override;
    // The key range rule of the current index's segments over lowKey/highKey.
    bool inKeyRange(const char* key) override;

    // Evaluates the filter on recordBuffer. error is emptied, then receives
    // the evaluation's message, or "Result must be a logical value" for a
    // result that is not logical. True only for a logical true without error.
    bool evaluateFilter(Estring& error);

    // The filter expression (empty: none). Setting it does not refill the
    // page; the caller does that (refreshPage or moving to the first record).
    const Estring& getFilterText() const { return filterText; }
    void setFilterText(const Estring& text) { filterText = text; }

    // Read access for the commands of other screens and for tests.
    DictionaryDef& getDictionary() { return *dictionary; }
    int getIndexNumber() const { return indexNumber; }
    int getColumnOffset() const { return columnOffset; }
    int getLineWidth() const { return lineWidth; }
    int getVisibleWidth() const { return visibleWidth; }
    int getCurrentStatus() const { return currentStatus; }

    // The text on the bottom frame line.
    static constexpr const char* kStatusText =
        " F1=Help  ESC=Back  Alt-S=Sort Order  Alt-F=Fields  Alt-R=Restrict ";

  protected:
    // Both heading lines from columnOffset on, over the full client width.
    void drawHeadings();
    // Makes the first visible record of the current order row 0 and refills
    // the page from it (an empty page when there is none).
    void moveToFirstSelected();

    DictionaryDef* dictionary;
    int lineWidth = 0;
    Estring filterText;

  private:
    // What one evaluation of the filter on recordBuffer came to.
    enum class FilterVerdict { Passes, Fails, EvaluationFailed, NotLogical };
    // Evaluates the filter (made anew when its text changed) without making
    // any message; the value lands in filterResult_.
    FilterVerdict runFilter();
    void drawStatusText();
    // Reads the cursor row's record into recordBuffer and keyBuffer without
    // looking at its visibility; currentStatus gets the engine status.
    void rereadCursorRow();
    // F8/Delete: confirmation, delete, error. True when the page is to be refilled.
    bool deleteCurrentRecord();
    // The column clamp, heading redraw and refill after a command.
    void afterCommand(int rememberedOffset, bool refill);

    // The expression made from filterText, kept while the text stays the same
    // so that records after the first replay its recorded steps.
    std::unique_ptr<Expression> filter_;
    Estring filterMadeFrom_;
    // The last filter value, kept so a long skip builds no value per record.
    Variant filterResult_;
};

}  // namespace kvx
