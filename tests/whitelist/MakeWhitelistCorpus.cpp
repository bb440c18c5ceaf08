// Writes the whitelist seed corpus into the folder given: MakeWhitelistCorpus FOLDER
#include <cstdio>
#include <fstream>

#include "tests/whitelist/WhitelistTestSupport.h"

// Exits 2 on wrong usage and 1 when a file cannot be written; ofstream creates no folders, so
// FOLDER must already exist.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    for (const CorpusFile& file : WhitelistCorpus()) {
        std::ofstream out(std::string(argv[1]) + "/" + file.name, std::ios::binary);
        out.write(file.bytes.data(), static_cast<std::streamsize>(file.bytes.size()));
        // This test also catches a failed open, since writing to an unopened stream sets failbit.
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", file.name.c_str());
            return 1;
        }
    }
    return 0;
}
