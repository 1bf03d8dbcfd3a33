// The first page image of an OFD: OFD.xml names the document, the document
// names its pages and resource files, the first page's first ImageObject
// names a MultiMedia resource, whose file is decoded like any image file.
// Element names are matched without their namespace prefix, since producers
// differ in the prefix they use.
#include <zip.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <pugixml.hpp>
#include <string>
#include <string_view>

#include "codecs.h"

namespace jzimgfmt {
namespace {

struct ZipCloser {
    void operator()(zip_t* zip) const { zip_discard(zip); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// Entries larger than this are not an image page we would read.
constexpr zip_uint64_t kMaxEntry = 512ull << 20;

std::string_view LocalName(const char* name) {
    const char* colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}

pugi::xml_node Child(pugi::xml_node node, std::string_view name) {
    for (pugi::xml_node c : node.children())
        if (LocalName(c.name()) == name) return c;
    return {};
}

// Page content nests layers and blocks a few levels deep; the bound keeps a
// hostile file from exhausting the stack.
pugi::xml_node Descendant(pugi::xml_node node, std::string_view name, int depth = 0) {
    if (depth > 32) return {};
    for (pugi::xml_node c : node.children()) {
        if (LocalName(c.name()) == name) return c;
        if (pugi::xml_node found = Descendant(c, name, depth + 1)) return found;
    }
    return {};
}

// Package paths: absolute ones start at the root, others at the folder of
// the file that names them.
std::string Resolve(const std::string& folder, std::string_view ref) {
    std::string r(ref);
    while (!r.empty() && (r.back() == ' ' || r.back() == '\n')) r.pop_back();
    if (!r.empty() && r[0] == '/') return r.substr(1);
    return folder + r;
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool ReadEntry(zip_t* zip, const std::string& name, Bytes& out) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(zip, name.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
        st.size > kMaxEntry)
        return false;
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen(zip, name.c_str(), 0));
    if (!file) return false;
    out.resize(st.size);
    return zip_fread(file.get(), out.data(), st.size) == static_cast<zip_int64_t>(st.size);
}

bool ReadXml(zip_t* zip, const std::string& name, pugi::xml_document& doc) {
    Bytes bytes;
    return ReadEntry(zip, name, bytes) &&
           doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default);
}

// The media file of resource id in one resource file, or empty.
std::string FindMedia(zip_t* zip, const std::string& res_path, std::string_view id) {
    pugi::xml_document doc;
    if (!ReadXml(zip, res_path, doc)) return {};
    pugi::xml_node res = doc.first_child();
    std::string base = FolderOf(res_path);
    if (const char* loc = res.attribute("BaseLoc").value(); *loc) {
        base = Resolve(base, loc);
        if (!base.empty() && base.back() != '/') base += '/';
    }
    pugi::xml_node media = Child(res, "MultiMedias");
    for (pugi::xml_node m : media.children()) {
        if (LocalName(m.name()) != "MultiMedia" || id != m.attribute("ID").value()) continue;
        pugi::xml_node file = Child(m, "MediaFile");
        return file ? Resolve(base, file.text().get()) : std::string();
    }
    return {};
}

bool ParseBox(const char* text, double& w, double& h) {
    double x = 0, y = 0;
    return std::sscanf(text, "%lf %lf %lf %lf", &x, &y, &w, &h) == 4 && w > 0 && h > 0;
}

}  // namespace

bool ReadOfd(ByteView data, const LoadRequest& request, Loaded& out) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(data.data, data.size, 0, &error);
    if (!source) return false;
    ZipPtr zip(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
    zip_error_fini(&error);
    if (!zip) {
        zip_source_free(source);
        return false;
    }
    pugi::xml_document root;
    if (!ReadXml(zip.get(), "OFD.xml", root)) return false;
    pugi::xml_node body = Child(root.first_child(), "DocBody");
    std::string doc_path = Resolve("", Child(body, "DocRoot").text().get());
    pugi::xml_document document;
    if (doc_path.empty() || !ReadXml(zip.get(), doc_path, document)) return false;
    std::string doc_folder = FolderOf(doc_path);
    pugi::xml_node top = document.first_child();
    pugi::xml_node first = Child(Child(top, "Pages"), "Page");
    std::string page_path = Resolve(doc_folder, first.attribute("BaseLoc").value());
    pugi::xml_document page;
    if (!first || !ReadXml(zip.get(), page_path, page)) return false;
    pugi::xml_node object = Descendant(page.first_child(), "ImageObject");
    const char* id = object.attribute("ResourceID").value();
    if (!object || !*id) return false;

    std::string media;
    pugi::xml_node common = Child(top, "CommonData");
    for (pugi::xml_node c : common.children()) {
        std::string_view n = LocalName(c.name());
        if ((n == "DocumentRes" || n == "PublicRes") && media.empty())
            media = FindMedia(zip.get(), Resolve(doc_folder, c.text().get()), id);
    }
    Bytes bytes;
    if (media.empty() || !ReadEntry(zip.get(), media, bytes)) return false;
    ByteView inner{bytes.data(), bytes.size()};
    // Documents inside documents are not images.
    int format = DetectFormat(inner);
    if (format == JZ_FMT_PDF || format == JZ_FMT_OFD) return false;
    if (!ReadAny(inner, request, out)) return false;

    // The page's physical box gives the resolution.
    double w_mm = 0, h_mm = 0;
    pugi::xml_node area = Child(page.first_child(), "Area");
    if (!ParseBox(Child(area, "PhysicalBox").text().get(), w_mm, h_mm))
        ParseBox(Child(Child(common, "PageArea"), "PhysicalBox").text().get(), w_mm, h_mm);
    if (out.image && w_mm > 0 && h_mm > 0)
        ApplyResolution(out.image.get(), out.info.width * 25.4 / w_mm,
                        out.info.height * 25.4 / h_mm);
    return true;
}

}  // namespace jzimgfmt
