/*
 * Decodes an in-memory JPEG into an RGB bitmap through libjpeg and turns libjpeg's longjmp error
 * reporting into result codes. Decode installs error, message and progress callbacks that jump
 * back to its setjmp point. It checks the picture's size before any pixel memory is allocated,
 * then reads scanlines straight into the bitmap's rows. DecodeJpegFile loads the library, runs
 * Decode and maps each Outcome to a bitmap or a failure.
 */
#include "picture/jpeg_reader.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <string>

#include <jerror.h>

#include "common/limits.h"
#include "picture/jpeg_library.h"

namespace zelmor {
namespace {

// `base` must stay the first member: the callbacks receive only the jpeg_error_mgr pointer and
// cast it back to ErrorManager.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool tooManyScans;
};

[[noreturn]] void OnError(j_common_ptr info) {
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

// Warnings about slightly corrupt data are not errors: the picture decodes all the same.
// A file that ends before its picture does would leave the rest grey: that one is an error.
void OnMessage(j_common_ptr info, int level) {
    // A negative level marks a warning. Only the premature-end warning jumps out; every other
    // warning and trace message is ignored.
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) OnError(info);
}

// Called by the library while it reads the scans: past kMaxJpegScans the decode ends.
void OnProgress(j_common_ptr info) {
    auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    // The scan number grows as progressive scans are read; the flag set here lets the setjmp
    // branch tell this jump apart from a real error.
    if (decompress->input_scan_number > kMaxJpegScans) {
        auto* manager = reinterpret_cast<ErrorManager*>(info->err);
        manager->tooManyScans = true;
        std::longjmp(manager->jump, 1);
    }
}

enum class Outcome { Ok, Damaged, TooLarge, TooManyScans };

// Kept free of objects with destructors between setjmp and longjmp: the output vector
// belongs to the caller.
Outcome Decode(const JpegLibrary& lib, ByteView jpeg, PictureBitmap* bitmap, std::string* message) {
    jpeg_decompress_struct info;
    ErrorManager errors;
    info.err = lib.jpeg_std_error(&errors.base);
    errors.base.error_exit = OnError;
    errors.base.emit_message = OnMessage;
    errors.message[0] = '\0';
    errors.tooManyScans = false;
    jpeg_progress_mgr progress{};
    progress.progress_monitor = OnProgress;
    // setjmp returns nonzero when a callback jumps back; the decompressor is then destroyed, and
    // the flag chooses TooManyScans over Damaged.
    if (setjmp(errors.jump)) {
        lib.jpeg_destroy_decompress(&info);
        *message = errors.message;
        return errors.tooManyScans ? Outcome::TooManyScans : Outcome::Damaged;
    }
    lib.jpeg_CreateDecompress(&info, JPEG_LIB_VERSION, sizeof info);  // jpeg_create_decompress(&info)
    info.progress = &progress;
    info.mem->max_memory_to_use = kMaxJpegWorkingMemory;
    lib.jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    lib.jpeg_read_header(&info, TRUE);
    // The dimensions are clamped to INT32_MAX so the conversion to int32 cannot wrap to a negative
    // value.
    bitmap->width = static_cast<std::int32_t>(std::min<JDIMENSION>(info.image_width, INT32_MAX));
    bitmap->height = static_cast<std::int32_t>(std::min<JDIMENSION>(info.image_height, INT32_MAX));
    // The size is refused before jpeg_start_decompress, so nothing is allocated for an oversized
    // picture; width and height stay set for the caller.
    if (!PictureBitmapFits(bitmap->width, bitmap->height)) {
        lib.jpeg_destroy_decompress(&info);
        return Outcome::TooLarge;
    }
    info.out_color_space = JCS_RGB;
    lib.jpeg_start_decompress(&info);
    const auto width = static_cast<std::int32_t>(info.output_width);
    const auto height = static_cast<std::int32_t>(info.output_height);
    // RGB output must have three components and the header's size, or the rows read below would
    // not match the bitmap's rows.
    if (info.output_components != 3 || width != bitmap->width || height != bitmap->height) {
        lib.jpeg_destroy_decompress(&info);
        *message = "unexpected colour layout";
        return Outcome::Damaged;
    }
    *bitmap = PictureBitmap(width, height, kBlack);
    while (info.output_scanline < info.output_height) {
        JSAMPROW target = bitmap->Row(info.output_scanline);
        // Each call writes one row straight into the bitmap and advances output_scanline, which
        // ends the loop.
        lib.jpeg_read_scanlines(&info, &target, 1);
    }
    lib.jpeg_finish_decompress(&info);
    lib.jpeg_destroy_decompress(&info);
    return Outcome::Ok;
}

}  // namespace

Result<PictureBitmap> DecodeJpegFile(ByteView jpeg) {
    // Inputs under four bytes are refused before the library is loaded.
    if (jpeg.size() < 4) return Fail(ErrorCode::CorruptData, "不是 JPEG 图片");
    const auto& lib = LoadJpegLibrary();
    if (!lib) return unexpected(lib.error());
    PictureBitmap bitmap;
    std::string message;
    switch (Decode(**lib, jpeg, &bitmap, &message)) {
        case Outcome::Ok: return bitmap;
        // The clamped width and height that Decode left in the bitmap are passed to
        // MakePictureBitmap to build the result for this case.
        case Outcome::TooLarge: return MakePictureBitmap(bitmap.width, bitmap.height, "JPEG");
        case Outcome::TooManyScans:
            return Fail(ErrorCode::TooLarge,
                        "JPEG 图片的扫描过多 (最多 kMaxJpegScans = " + std::to_string(kMaxJpegScans) + " 个)");
        case Outcome::Damaged: break;
    }
    return Fail(ErrorCode::CorruptData, "JPEG 图片无法解码: " + message);
}

}  // namespace zelmor
