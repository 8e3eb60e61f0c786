#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <vector>

#include "sftp/paste_images.h"

namespace quorvane::sftp {
namespace {

// What libpng's callbacks reach. Only plain values live between setjmp and longjmp.
struct PngOutput {
    std::string bytes;
    char message[256] = {};
};

void on_error(png_structp png, png_const_charp message) {
    auto* out = static_cast<PngOutput*>(png_get_error_ptr(png));
    std::snprintf(out->message, sizeof out->message, "%s", message ? message : "unknown error");
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_write(png_structp png, png_bytep data, png_size_t length) {
    static_cast<PngOutput*>(png_get_io_ptr(png))->bytes.append(reinterpret_cast<const char*>(data), length);
}

void on_flush(png_structp) {}

// False with out.message set when libpng gives up.
bool encode(const png_bytep* rows, std::uint32_t width, std::uint32_t height, PngOutput& out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &out, on_error, on_warning);
    if (!png) {
        std::snprintf(out.message, sizeof out.message, "%s", "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        if (!info) std::snprintf(out.message, sizeof out.message, "%s", "out of memory");
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, on_write, on_flush);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_set_compression_level(png, Z_BEST_SPEED);
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(rows));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::expected<std::string, std::string> clipboard_image_png(std::string_view rgba, std::uint32_t width, std::uint32_t height) {
    const std::uint64_t row_bytes = std::uint64_t(width) * 4;
    std::uint64_t needed = 0;
    if (__builtin_mul_overflow(row_bytes, std::uint64_t(height), &needed) || needed > rgba.size()) {
        return std::unexpected(std::string("invalid clipboard image data"));
    }
    const std::string pixels(rgba.substr(0, needed));
    std::vector<png_bytep> rows(height);
    for (std::uint32_t y = 0; y < height; ++y) {
        rows[y] = reinterpret_cast<png_bytep>(const_cast<char*>(pixels.data())) + std::uint64_t(y) * row_bytes;
    }
    PngOutput out;
    if (!encode(rows.data(), width, height, out)) return std::unexpected(std::string("png encode: ") + out.message);
    return std::move(out.bytes);
}

}  // namespace quorvane::sftp
