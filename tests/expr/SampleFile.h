// A data file definition built in memory for the expression tests and
// benchmarks: one field
// of every type the dictionary knows (and two it does not convert), plus
// records filled through the fields' text conversion.
#pragma once

#include <memory>
#include <vector>

#include "dictionary/DictionaryDef.h"

namespace kvx {

class SampleFile {
  public:
    // Fields (name: type(size) at offset):
    //   Name String(20) 0, City String(15) 20, Balance Integer(4) 35,
    //   Qty_One Integer(2) 39, Qty_Two Unsigned Integer(4) 41, Price Float(8) 45,
    //   Ratio Float(4) 53, Created Date 57, At_Time Time 61,
    //   Amount Decimal(4, 2 places) 65, Cash Currency(8) 69, Active Logical(1) 77,
    //   Bf BFloat(8) 78, Code LString(10) 86, Memo ZString(12) 96,
    //   Counter Auto Increment(4) 108, Flag Bit(1) 112, Wealth Money(8) 113,
    //   Huge Integer(8) 121, Ext Float(10) 129, Formula String(20) 139,
    //   Blob Lvar(4) 159.
    SampleFile();

    static constexpr int kRecordLength = 163;

    DictionaryDef& definition() { return *definition_; }
    // A zeroed record with the fields given as (name, text) pairs stored by
    // textToField; an unknown name or a rejected text clears allStored().
    std::vector<unsigned char> makeRecord(
        std::initializer_list<std::pair<const char*, const char*>> values);
    // A few records that differ in every field. The first: Name 'Smith', City
    // 'Boston', Balance 1500, Qty_One 3, Qty_Two 4, Price 2.5, Ratio 0.25,
    // Created 03/15/95, At_Time 10:30, Amount 12.50, Cash 7.25, Active Y,
    // Bf 1.5, Code 'AB', Memo 'memo text', Counter 7, Flag N,
    // Huge 9000000000, Ext 0.1, Formula 'Balance*2'.
    std::vector<std::vector<unsigned char>> sampleRecords();
    // Appends a calculated field.
    FieldDef* addCalculated(const char* name, const char* formula);
    // False once makeRecord met a field it could not store.
    bool allStored() const { return allStored_; }

  private:
    std::unique_ptr<DictionaryDef> definition_;
    bool allStored_ = true;
};

}  // namespace kvx
