/*
 * Encodes RGB rows into an in-memory JPEG with libjpeg. EncodeJpegRgb checks the arguments and
 * frees the output buffer. Encode runs the compress sequence, and a libjpeg error jumps back to
 * Encode's setjmp through OnError, carrying the formatted message.
 */
#include "main/JpegWriter.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace vm {

namespace {

// The library's own error handler ends the process; this one jumps back into
// EncodeJpegRgb with the message.
struct ErrorManager {
  // pub must stay first so that the error pointer libjpeg holds can be cast back to ErrorManager.
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void OnError(j_common_ptr cinfo) {
  auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  // error_exit must not return to libjpeg, so control jumps out here.
  std::longjmp(err->jump, 1);
}

// Only plain C objects live in this frame, so the jump skips no destructor.
bool Encode(const uint8_t *rgb, int width, int height, size_t stride, unsigned char **out,
            unsigned long *size, char *message) {
  jpeg_compress_struct cinfo;
  ErrorManager err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  // setjmp returns nonzero only after the jump. The compress object is destroyed, and the message
  // is copied within JMSG_LENGTH_MAX.
  if (setjmp(err.jump)) {
    std::snprintf(message, JMSG_LENGTH_MAX, "%s", err.message);
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  // libjpeg allocates *out here and grows it as needed. The caller frees it on success and failure
  // alike.
  jpeg_mem_dest(&cinfo, out, size);
  cinfo.image_width = JDIMENSION(width);
  cinfo.image_height = JDIMENSION(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // Row n starts n * stride bytes in, so padded rows work. libjpeg's row type is not const, but
    // it only reads the row.
    JSAMPROW row = const_cast<JSAMPROW>(rgb + size_t(cinfo.next_scanline) * stride);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

JpegResult EncodeJpegRgb(const uint8_t *rgb, int width, int height, size_t stride) {
  JpegResult r;
  // Each row must hold width * 3 bytes. A width of 100 needs a stride of at least 300.
  if (!rgb || width <= 0 || height <= 0 || stride < size_t(width) * 3) {
    r.error = "no image to encode";
    return r;
  }
  unsigned char *out = nullptr;
  unsigned long size = 0;
  char message[JMSG_LENGTH_MAX] = {};
  if (Encode(rgb, width, height, stride, &out, &size, message))
    r.bytes.assign(reinterpret_cast<const char *>(out), size);
  else
    r.error = message[0] ? message : "JPEG encoding failed";
  // When nothing was allocated, out is still null and free does nothing.
  std::free(out);
  return r;
}

}  // namespace vm
