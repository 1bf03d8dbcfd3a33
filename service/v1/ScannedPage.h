// A scanned page stored into a legacy image folder: converted, named by the
// folder's list, written, listed and coded as a JPEG data URL.
#pragma once

#include <string>

#include "jzsane.h"

namespace ver_1 {

struct PagePlacement {
    std::string folder;
    std::string format;  // extension of stored pages
    // With insert set, pages go before the first entry equal to insert_before
    // (at the end when there is none).
    std::string insert_before;
    bool insert = false;
};

struct StoredPage {
    std::string name;
    std::string path;
    std::string data_url;
};

// 0, or -1 when the page could not be converted or saved: then it is neither
// written nor listed.
int StoreScannedPage(const sane_image& page, const PagePlacement& where, StoredPage* out);

}  // namespace ver_1
