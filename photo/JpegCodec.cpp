// SPDX-License-Identifier: GPL-3.0-or-later

#include "JpegCodec.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
// After jpeglib.h, which it needs: the message codes.
#include <jerror.h>

namespace tervalo::photo {

namespace {

// libjpeg reports fatal errors through error_exit; we jump back out of the
// library and turn the message into an exception outside the setjmp frame.
struct ErrorManager
{
    jpeg_error_mgr pub;
    std::jmp_buf escape;
    char message[JMSG_LENGTH_MAX];
};

void onFatalError(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->escape, 1);
}

// A warning while decoding means the picture's data ran out or is corrupt:
// libjpeg would fill the rest with grey or smeared blocks and say nothing
// more, so such a stream is refused like any other unreadable one. Warnings
// about metadata the picture does not depend on are let pass; trace
// messages (levels above -1) are ignored.
void onDecodeMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return;
    const int code = cinfo->err->msg_code;
    if (code == JWRN_JFIF_MAJOR || code == JWRN_ADOBE_XFORM || code == JWRN_BOGUS_ICC)
        return;
    cinfo->err->error_exit(cinfo);
}

// Only plain data lives in these two functions' frames: longjmp skips no destructor.
bool compress(const unsigned char* rgb, int width, int height, int stride, unsigned char** out,
              unsigned long* size, char* message)
{
    jpeg_compress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onFatalError;
    if (setjmp(err.escape)) {
        std::strncpy(message, err.message, JMSG_LENGTH_MAX);
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, out, size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo); // JFIF, YCbCr 2x2, standard Huffman tables
    jpeg_set_quality(&cinfo, 50, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        auto* row = const_cast<JSAMPROW>(rgb + static_cast<size_t>(cinfo.next_scanline) *
                                                   static_cast<size_t>(stride));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

struct Decoded
{
    int width = 0;
    int height = 0;
    unsigned char* pixels = nullptr; // RGB, width * 3 per row, malloc'ed
};

bool decompress(const unsigned char* data, unsigned long size, Decoded* out, char* message)
{
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onFatalError;
    err.pub.emit_message = onDecodeMessage;
    if (setjmp(err.escape)) {
        std::strncpy(message, err.message, JMSG_LENGTH_MAX);
        std::free(out->pixels);
        out->pixels = nullptr;
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, size);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    out->width = static_cast<int>(cinfo.output_width);
    out->height = static_cast<int>(cinfo.output_height);
    const size_t stride = static_cast<size_t>(out->width) * 3;
    out->pixels = static_cast<unsigned char*>(std::malloc(stride * static_cast<size_t>(out->height)));
    if (!out->pixels) {
        std::strncpy(message, "out of memory", JMSG_LENGTH_MAX);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out->pixels + static_cast<size_t>(cinfo.output_scanline) * stride;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

} // namespace

QByteArray encodeJpeg(const QImage& image)
{
    if (image.isNull())
        throw PhotoError(QStringLiteral("没有可编码的图像"));
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    char message[JMSG_LENGTH_MAX] = {};
    const bool ok = compress(rgb.constBits(), rgb.width(), rgb.height(), static_cast<int>(rgb.bytesPerLine()),
                             &out, &size, message);
    QByteArray bytes;
    if (ok)
        bytes = QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(size));
    std::free(out);
    if (!ok)
        throw PhotoError(QStringLiteral("JPEG 编码失败：%1").arg(QString::fromLocal8Bit(message)));
    return bytes;
}

QImage decodeJpeg(const QByteArray& bytes, qsizetype offset)
{
    if (offset < 0 || offset >= bytes.size())
        throw PhotoError(QStringLiteral("照片数据中没有 JPEG 图像"));
    Decoded decoded;
    char message[JMSG_LENGTH_MAX] = {};
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData()) + offset;
    if (!decompress(data, static_cast<unsigned long>(bytes.size() - offset), &decoded, message))
        throw PhotoError(QStringLiteral("照片无法解码：%1").arg(QString::fromLocal8Bit(message)));
    // The image takes over the pixels and frees them when it goes.
    QImage image(decoded.pixels, decoded.width, decoded.height, decoded.width * 3, QImage::Format_RGB888,
                 std::free, decoded.pixels);
    return image;
}

int jpegOffsetInBlob(const QByteArray& value)
{
    int result = -1;
    qsizetype position = 0;
    const qsizetype size = value.size();
    while (result == -1 && position + 1 < size) {
        const auto first = static_cast<unsigned char>(value[position++]);
        if (first != 0xFF)
            continue;
        const auto second = static_cast<unsigned char>(value[position++]);
        if (second == 0xD8)
            result = static_cast<int>(position - 2);
        else if (second == 0xFF)
            --position; // this FF may start the pair
    }
    return result;
}

} // namespace tervalo::photo
