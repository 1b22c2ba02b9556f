// The array helpers that turn Tcl lists into int or fastf_t arrays, and the Tk photo image
// format "PIX": raw 24-bit RGB pixels, bottom row first, no header, with the size taken from
// the format string ("pix-w#-n#") or from the file's size.

#include <tcl.h>
#include <tk.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <display/fb.h>
#include <tclbind/tclbind.h>
#include <zu/malloc.h>

namespace {

template <typename T, typename Conv>
int obj_to_array(Tcl_Interp *interp, Tcl_Obj *list, T **array, int *array_len, Conv conv) {
    int n = 0;
    Tcl_Obj **elems = nullptr;
    if (!list || Tcl_ListObjGetElements(interp, list, &n, &elems) != TCL_OK || n < 1) return 0;
    if (*array_len < 1) {
        *array = static_cast<T *>(zu_calloc(static_cast<size_t>(n), sizeof(T), "array"));
        *array_len = n;
    }
    int i = 0;
    for (; i < n && i < *array_len; i++) (*array)[i] = conv(Tcl_GetString(elems[i]));
    return i;
}

template <typename T, typename Conv>
int text_to_array(Tcl_Interp *interp, const char *text, T **array, int *array_len, Conv conv) {
    Tcl_Obj *o = Tcl_NewStringObj(text ? text : "", -1);
    Tcl_IncrRefCount(o);
    const int n = obj_to_array(interp, o, array, array_len, conv);
    Tcl_DecrRefCount(o);
    return n;
}

int to_int(const char *s) { return std::atoi(s); }
fastf_t to_fastf(const char *s) { return std::atof(s); }

// The size named by the format string, else the size of the file at three bytes a pixel.
bool pix_size(const char *fmt, const char *file, size_t *w, size_t *h) {
    *w = *h = 0;
    if (fmt && fb_common_name_size(w, h, fmt) > 0 && *w > 0 && *h > 0) return true;
    *w = *h = 0;
    return file && fb_common_file_size(w, h, file, 3) > 0;
}

// Tk treats a format whose name begins with a capital letter ("PIX") as one of the original
// kind, whose procedures take the format as a string; these procedures are of that kind.
int pix_match(Tcl_Channel, const char *fileName, const char *fmt, int *widthPtr, int *heightPtr,
              Tcl_Interp *interp) {
    if (!fmt || !interp) return 0;
    if (!std::strstr(fmt, "pix") && !std::strstr(fmt, "PIX")) return 0;
    size_t w = 0, h = 0;
    if (!pix_size(fmt, fileName, &w, &h) || w == 0 || h == 0 || w > INT32_MAX || h > INT32_MAX) return 0;
    *widthPtr = static_cast<int>(w);
    *heightPtr = static_cast<int>(h);
    return 1;
}

int pix_read(Tcl_Interp *interp, Tcl_Channel chan, const char *fileName, const char *format,
             Tk_PhotoHandle imageHandle, int destX, int destY, int width, int height, int srcX, int srcY) {
    size_t fw = 0, fh = 0;
    if (!pix_size(format, fileName, &fw, &fh)) {
        Tcl_AppendResult(interp, "cannot determine dimensions of \"", fileName,
                         "\": please use -format pix-w#-n#", static_cast<char *>(nullptr));
        return TCL_ERROR;
    }
    if (fw == 0 || fh == 0) {
        Tcl_AppendResult(interp, "PIX image file \"", fileName, "\" has dimension(s) <= 0",
                         static_cast<char *>(nullptr));
        return TCL_ERROR;
    }
    if (fw > INT32_MAX / 3 || fh > INT32_MAX) {
        Tcl_AppendResult(interp, "PIX image file \"", fileName, "\" is too large", static_cast<char *>(nullptr));
        return TCL_ERROR;
    }
    const int fileW = static_cast<int>(fw), fileH = static_cast<int>(fh);
    if (srcX < 0 || srcY < 0 || width < 0 || height < 0) return TCL_OK;
    if (srcX >= fileW || srcY >= fileH) return TCL_OK;
    if (srcX + static_cast<long long>(width) > fileW) width = fileW - srcX;
    if (srcY + static_cast<long long>(height) > fileH) height = fileH - srcY;
    if (width <= 0 || height <= 0) return TCL_OK;
    if (Tk_PhotoExpand(interp, imageHandle, destX + width, destY + height) != TCL_OK) return TCL_ERROR;
    const Tcl_WideInt row_bytes = static_cast<Tcl_WideInt>(fileW) * 3;
    if (srcY + height < fileH) {
        const Tcl_WideInt skip = static_cast<Tcl_WideInt>(fileH - srcY - height) * row_bytes;
        if (Tcl_Seek(chan, skip, SEEK_CUR) < 0) {
            Tcl_AppendResult(interp, "error reading PIX image file \"", fileName, "\": ",
                             Tcl_PosixError(interp), static_cast<char *>(nullptr));
            return TCL_ERROR;
        }
    }
    // Rows are read a run at a time and handed to the photo as one block walking up the
    // buffer (a negative pitch), the first row read being the run's bottom row.
    const int run_rows = static_cast<int>(std::max<Tcl_WideInt>(1, std::min<Tcl_WideInt>(height, (1 << 20) / row_bytes)));
    auto *row = static_cast<unsigned char *>(
        zu_malloc(static_cast<size_t>(row_bytes) * static_cast<size_t>(run_rows), "PIX image buffer"));
    Tk_PhotoImageBlock block;
    block.width = width;
    block.pitch = -static_cast<int>(row_bytes);
    block.pixelSize = 3;
    block.offset[0] = 0;
    block.offset[1] = 1;
    block.offset[2] = 2;
    block.offset[3] = 0;
    for (int left = height; left > 0;) {
        const int n = left < run_rows ? left : run_rows;
        const int want = static_cast<int>(row_bytes) * n;
        const int got = Tcl_Read(chan, reinterpret_cast<char *>(row), want);
        if (got != want) {
            Tcl_AppendResult(interp, "error reading PIX image file \"", fileName, "\": ",
                             Tcl_Eof(chan) ? "not enough data" : Tcl_PosixError(interp), static_cast<char *>(nullptr));
            zu_free(row, "PIX image buffer");
            return TCL_ERROR;
        }
        block.pixelPtr = row + static_cast<size_t>(n - 1) * static_cast<size_t>(row_bytes) + static_cast<size_t>(srcX) * 3;
        block.height = n;
        if (Tk_PhotoPutBlock(interp, imageHandle, &block, destX, destY + left - n, width, n,
                             TK_PHOTO_COMPOSITE_SET) != TCL_OK) {
            zu_free(row, "PIX image buffer");
            return TCL_ERROR;
        }
        left -= n;
    }
    zu_free(row, "PIX image buffer");
    return TCL_OK;
}

int pix_write(Tcl_Interp *interp, const char *fileName, const char *format, Tk_PhotoImageBlock *b) {
    FILE *fp = std::fopen(fileName, "wb");
    if (!fp) {
        Tcl_AppendResult(interp, fileName, ": ", Tcl_PosixError(interp), static_cast<char *>(nullptr));
        return TCL_ERROR;
    }
    // Rows bottom first; each pixel's red, green and blue bytes in that order.
    std::vector<unsigned char> row(static_cast<size_t>(b->width > 0 ? b->width : 0) * 3);
    bool ok = true;
    for (int y = b->height - 1; y >= 0 && ok; y--) {
        const unsigned char *p = b->pixelPtr + static_cast<size_t>(y) * b->pitch;
        unsigned char *o = row.data();
        for (int x = 0; x < b->width; x++, p += b->pixelSize) {
            *o++ = p[b->offset[0]];
            *o++ = p[b->offset[1]];
            *o++ = p[b->offset[2]];
        }
        ok = std::fwrite(row.data(), 1, row.size(), fp) == row.size();
    }
    const bool closed = std::fclose(fp) == 0;
    if (!ok || !closed) {
        Tcl_AppendResult(interp, "error writing \"", fileName, "\" as format [", format ? format : "",
                         "]: ", Tcl_PosixError(interp), static_cast<char *>(nullptr));
        return TCL_ERROR;
    }
    return TCL_OK;
}

}  // namespace

extern "C" {

Tk_PhotoImageFormat tkImgFmtPIX = {
    const_cast<char *>("PIX"),
    reinterpret_cast<Tk_ImageFileMatchProc *>(pix_match),
    nullptr,
    reinterpret_cast<Tk_ImageFileReadProc *>(pix_read),
    nullptr,
    reinterpret_cast<Tk_ImageFileWriteProc *>(pix_write),
    nullptr,
    nullptr,
};

int tcl_obj_to_int_array(Tcl_Interp *interp, Tcl_Obj *list, int **array, int *array_len) {
    return obj_to_array(interp, list, array, array_len, to_int);
}
int tcl_obj_to_fastf_array(Tcl_Interp *interp, Tcl_Obj *list, fastf_t **array, int *array_len) {
    return obj_to_array(interp, list, array, array_len, to_fastf);
}
int tcl_list_to_int_array(Tcl_Interp *interp, const char *list, int **array, int *array_len) {
    return text_to_array(interp, list, array, array_len, to_int);
}
int tcl_list_to_fastf_array(Tcl_Interp *interp, const char *list, fastf_t **array, int *array_len) {
    return text_to_array(interp, list, array, array_len, to_fastf);
}

}  // extern "C"
