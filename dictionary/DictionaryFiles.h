// The three dictionary files of the run (file.ddf, field.ddf, index.ddf). The
// program opens them once at start and registers them here; the definitions
// of data files read their fields and indexes through them.
#pragma once

namespace kvx {

class BtrieveFile;

// Not owned: the program (or a test) keeps the files open while definitions
// are built. A null file reads as "File Not Open".
struct DictionaryFiles {
    BtrieveFile* fileDdf = nullptr;
    BtrieveFile* fieldDdf = nullptr;
    BtrieveFile* indexDdf = nullptr;
};

// The process-wide registration (one thread).
DictionaryFiles& dictionaryFiles();

}  // namespace kvx
