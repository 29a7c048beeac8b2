// kvxutil stat FILE and kvxutil create FILE DESCRIPTION.
#include <cstdio>
#include <fstream>
#include <iterator>

#include "tools/kvxutil/CommandSupport.h"
#include "tools/kvxutil/DescriptionParser.h"
#include "tools/kvxutil/TextFormat.h"

namespace kvx {

namespace {

// Pairs one flag bit with the name that stat prints for it.
struct FlagName {
    int bit;
    const char* name;
};

// Each bit is tested on its own, so one segment can show several of these names.
const FlagName kKeyFlagNames[] = {
    {0x01, "duplicates"}, {0x02, "modifiable"},        {0x04, "binary"},
    {0x08, "null all"},   {0x10, "segmented"},         {0x20, "collating"},
    {0x40, "descending"}, {0x80, "repeating"},         {0x100, "extended type"},
    {0x200, "null any"},  {0x400, "case-insensitive"},
};
const FlagName kFileFlagNames[] = {
    {0x01, "variable-length"},
    {0x02, "blank truncation"},
    {0x08, "compression"},
    {0x400, "key numbers"},
};

// Prints the value in hex, then the names of its set bits in table order. For example, 0x13 gives
// "0x0013 (duplicates, modifiable, segmented)". Bits that are not in the table appear only in the
// hex.
template <size_t N>
Estring flagText(int flags, const FlagName (&names)[N]) {
    Estring text = textf("0x%04X", flags);
    Estring listed;
    for (const FlagName& f : names) {
        if ((flags & f.bit) == 0) continue;
        if (!listed.isEmpty()) listed += ", ";
        listed += f.name;
    }
    if (!listed.isEmpty()) text += Estring(" (") + listed + ")";
    return text;
}

// Reads the file as binary. It is false when the file cannot be opened or the stream reports a
// hard error.
bool readWholeFile(const char* path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Reaching the end of the input is normal; only badbit counts as a failure.
    return !in.bad();
}

}  // namespace

int runStat(const Arguments& args) {
    if (args.size() != 1) return reportUsage("stat needs one FILE");
    EngineLibrary engine;
    if (!loadEngine(engine)) return kExitFailed;
    EngineFile file(engine);
    // Going through openDataFile lets a file protected by an owner name be opened with KVX_OWNER
    // or the prompt.
    int status = openDataFile(file, args[0], BTR_MODE_READ_ONLY);
    if (status != BTR_STATUS_OK) return reportFailure(openFailure(args[0], status));
    FileDescription d;
    StatFigures figures;
    status = file.stat(d, figures);
    if (status != BTR_STATUS_OK)
        return reportFailure(
            textf("stat of %s failed: %s", args[0].c_str(), describeStatus(status).c_str()));
    std::printf("File: %s\n", args[0].c_str());
    std::printf("Record length: %d\n", d.recordLength);
    std::printf("Page size: %d\n", d.pageSize);
    std::printf("Records: %u\n", figures.recordCount);
    std::printf("File flags: %s\n", flagText(d.fileFlags, kFileFlagNames).c_str());
    std::printf("Version byte: 0x%02X\n", figures.versionByte);
    std::printf("Unused pages: %d\n", figures.unusedPages);
    std::printf("Keys: %zu\n", d.keys.size());
    // distinctValues is indexed by the position k in d.keys, not by the key's keyNumber.
    for (size_t k = 0; k < d.keys.size(); ++k) {
        const KeyDescription& key = d.keys[k];
        std::printf("  Key %d: %zu segment%s, %u distinct values\n", key.keyNumber,
                    key.segments.size(), key.segments.size() == 1 ? "" : "s",
                    figures.distinctValues[k]);
        for (size_t s = 0; s < key.segments.size(); ++s) {
            const SegmentDescription& seg = key.segments[s];
            std::printf("    segment %zu: position %d, length %d, %s, null 0x%02X, flags %s", s + 1,
                        seg.position, seg.length, keyTypeName(seg.type).c_str(), seg.nullValue,
                        flagText(seg.flags, kKeyFlagNames).c_str());
            // 0x20 is the "collating" bit of kKeyFlagNames, so the sequence number is shown only
            // for segments that use one.
            if (seg.flags & 0x20) std::printf(", collating sequence %d", seg.acsNumber);
            std::printf("\n");
        }
    }
    std::printf("Collating sequences: %zu\n", d.collatingSequences.size());
    for (size_t a = 0; a < d.collatingSequences.size(); ++a) {
        // The name is taken from bytes 1 to 8 of each sequence, with trailing blanks trimmed; byte
        // 0 is skipped.
        Estring name(reinterpret_cast<const char*>(d.collatingSequences[a].data() + 1), 8);
        std::printf("  %zu: %s\n", a, name.trimRight().c_str());
    }
    return kExitOk;
}

int runCreate(const Arguments& args) {
    bool replace = false;
    Arguments words = withoutFlag(args, "--replace", replace);
    if (words.size() != 2) return reportUsage("create needs FILE DESCRIPTION");
    std::vector<uint8_t> text;
    if (!readWholeFile(words[1], text))
        return reportFailure(textf("cannot read the description %s", words[1].c_str()));
    FileDescription d;
    Estring error;
    // readWholeFile is also handed to parseDescription as its file reader.
    if (!parseDescription(reinterpret_cast<const char*>(text.data()), text.size(), readWholeFile, d,
                          error))
        return reportFailure(textf("%s: %s", words[1].c_str(), error.c_str()));
    EngineLibrary engine;
    if (!loadEngine(engine)) return kExitFailed;
    // replace decides whether an existing FILE is overwritten. Without it, FILE_EXISTS gets the
    // hint below.
    int status = engine.create(words[0], d, replace);
    if (status != BTR_STATUS_OK) {
        Estring message =
            textf("cannot create %s: %s", words[0].c_str(), describeStatus(status).c_str());
        if (status == BTR_STATUS_FILE_EXISTS) message += " (give --replace to replace it)";
        return reportFailure(message);
    }
    std::printf("created %s: record length %d, %zu keys\n", words[0].c_str(), d.recordLength,
                d.keys.size());
    return kExitOk;
}

}  // namespace kvx
