// makedata: writes the show's data.
//
//   makedata OUTDIR                  writes OUTDIR/music, OUTDIR/textures and OUTDIR/3d
//   makedata --only PART OUTDIR      one part: music, pictures or models
//   makedata --contact-sheet DATADIR OUT.png
//   makedata --framing DATADIR       prints each model's on-screen extent against the slit
//   makedata --arrangement           prints the soundtrack's sections against the show's timeline
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "makedata.h"

uint32_t NextRandom32(Random& random) {
    // 64-bit linear congruential generator (Knuth's MMIX constants), upper half returned.
    random.state = random.state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(random.state >> 32);
}

double NextUniform(Random& random) { return NextRandom32(random) / 4294967296.0; }

namespace {

bool MakeDirectory(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directory(path, error);
    if (!error) return true;
    std::fprintf(stderr, "makedata: cannot create %s: %s\n", path.c_str(), error.message().c_str());
    return false;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: makedata OUTDIR\n"
                 "       makedata --only music|pictures|models OUTDIR\n"
                 "       makedata --contact-sheet DATADIR OUT.png\n"
                 "       makedata --framing DATADIR\n"
                 "       makedata --arrangement\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--contact-sheet") == 0) {
        return MakeContactSheet(argv[2], argv[3]) ? 0 : 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "--arrangement") == 0) {
        PrintArrangement();
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--framing") == 0) {
        return ReportFraming(argv[2]) ? 0 : 1;
    }
    std::string only;
    std::string outDir;
    if (argc == 4 && std::strcmp(argv[1], "--only") == 0) {
        only = argv[2];
        outDir = argv[3];
        if (only != "music" && only != "pictures" && only != "models") return Usage();
    } else if (argc == 2 && argv[1][0] != '-') {
        outDir = argv[1];
    } else {
        return Usage();
    }
    if (!MakeDirectory(outDir) || !MakeDirectory(outDir + "/music") || !MakeDirectory(outDir + "/textures") ||
        !MakeDirectory(outDir + "/3d")) {
        return 1;
    }
    bool ok = true;
    if (ok && (only.empty() || only == "pictures")) ok = MakePictures(outDir);
    if (ok && (only.empty() || only == "models")) ok = MakeModels(outDir);
    if (ok && (only.empty() || only == "music")) ok = MakeMusic(outDir);
    return ok ? 0 : 1;
}
