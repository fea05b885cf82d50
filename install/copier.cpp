#include "install/copier.h"

#include "install/install_state.h"
#include "install/messages.h"
#include "install/paths.h"
#include "install/progress.h"
#include "install/screen.h"
#include "install/text.h"
#include "platform/platform.h"
#include "platform/runtime.h"

namespace {

using colour::BLUE;
using colour::RED;
using colour::WHITE;
using colour::YELLOW;

constexpr int16_t PROGRESS_LINE_X = 21;
constexpr int16_t PROGRESS_LINE_WIDTH = 45;
constexpr int32_t CHUNK_SIZE = COPY_BUFFER_SIZE;

// The line holds the volume's path, the arrow, the destination and the dots; only its first
// 45 characters are ever shown, so dots beyond the buffer are simply not added.
constexpr uint16_t PROGRESS_LINE_CAPACITY = 2 * PATH_CAPACITY + 64;
constexpr uint16_t PROMPT_CAPACITY = 64;

// Every failure of the copier ends alike: the reason in red in the progress area, the bell,
// a key, and no configuration afterwards.
int16_t fail_copy(const char* text) {
    halt_installation(text);
    put_progress_error(text);
    beep();
    read_key();
    return 0;
}

// The prompt for a disk, drawn over a copy of the progress page so that page 2 itself
// never holds it. Only the first failure for a volume draws the window.
void prompt_for_disk(int16_t volume) {
    if (current_page == PROGRESS_PAGE) {
        copy_page(PROGRESS_PAGE, WORK_PAGE);
        show_page(WORK_PAGE);
        char prompt[PROMPT_CAPACITY];
        int16_t length = static_cast<int16_t>(format_text(prompt, sizeof prompt, INSERT_DISK_FORMAT, volume));
        draw_window(TRANSIENT_WINDOW, static_cast<int16_t>(34 - length / 2), 11,
                    static_cast<int16_t>(length + 4), 3, YELLOW, RED);
        select_window(TRANSIENT_WINDOW);
        put_text(prompt, 0, 1, ALIGN_CENTRE, YELLOW, RED, -1);
        platform::show_way_out(true);
    }
    beep();
    read_key();
}

// What the copy of one entry needs to find its volumes.
struct VolumeSearch {
    bool has_source_drive;
    uint8_t source_drive;                    // 0 = A:
    char expected_name[BASE_NAME_CAPACITY + EXTENSION_CAPACITY];
    int16_t is_split;
};

// Opens a volume and checks that it is the one expected. Result: the handle, or -1 when
// the volume is missing or another one lies in the drive; *last is set on the last volume.
int32_t open_volume(const VolumeSearch& search, const char* volume_path, int16_t volume, bool* last) {
    if (search.has_source_drive) platform::drive_select(search.source_drive);
    platform::Result opened = platform::file_open(volume_path, platform::OPEN_READ);
    if (!opened.ok()) return -1;
    uint16_t handle = opened.value;
    if (search.is_split == 0) {
        *last = true;
        return handle;
    }
    VolumeHeader header;
    memset(&header, 0, sizeof header);
    platform::Result read = platform::file_read(handle, &header, sizeof header);
    header.file_name[sizeof header.file_name - 1] = '\0';
    // A file too short for its header cannot be the volume asked for.
    if (read.ok() && read.value == sizeof header && same_text(header.file_name, search.expected_name)) {
        if (header.volume_number == volume) return handle;
        if (header.volume_number == LAST_VOLUME) {
            *last = true;
            return handle;
        }
    }
    platform::file_close(handle);
    return -1;
}

// Waits for the user until the expected volume lies in the drive; there is no way out but
// the right disk, as on the floppies the game was sold on.
uint16_t wait_for_volume(const VolumeSearch& search, const char* volume_path, int16_t volume, bool* last) {
    for (;;) {
        int32_t handle = open_volume(search, volume_path, volume, last);
        if (handle >= 0) {
            platform::show_way_out(false);
            return static_cast<uint16_t>(handle);
        }
        prompt_for_disk(volume);
    }
}

// Bytes of the volume behind its header; the file position is left at the first of them.
int32_t volume_data_length(uint16_t handle, int16_t is_split) {
    int32_t header_bytes = is_split != 0 ? static_cast<int32_t>(sizeof(VolumeHeader)) : 0;
    uint32_t length = 0;
    platform::file_seek(handle, 0, platform::SEEK_FROM_END, &length);
    platform::file_seek(handle, header_bytes, platform::SEEK_FROM_START, nullptr);
    return static_cast<int32_t>(length) - header_bytes;
}

enum class VolumeCopy { done, read_failed, write_failed };

// Copies the data of one volume in chunks, one dot on the progress line per chunk.
VolumeCopy copy_volume_data(uint16_t volume_handle, uint16_t output_handle, uint16_t buffer_segment,
                            int32_t bytes_to_copy, char* line) {
    uint16_t line_length = static_cast<uint16_t>(strlen(line));
    while (bytes_to_copy > 0) {
        put_progress_text(line, PROGRESS_LINE_X, WHITE, BLUE, PROGRESS_LINE_WIDTH);
        append_text(line, PROGRESS_LINE_CAPACITY, &line_length, ".");
        uint16_t chunk = static_cast<uint16_t>(bytes_to_copy > CHUNK_SIZE ? CHUNK_SIZE : bytes_to_copy);
        platform::Result read = platform::file_read_far(volume_handle, buffer_segment, chunk);
        // No bytes while bytes remain: a damaged disk or one taken out. Going on would
        // never end.
        if (!read.ok() || read.value == 0) return VolumeCopy::read_failed;
        platform::Result written = platform::file_write_far(output_handle, buffer_segment, read.value);
        // A write that takes only part of the bytes means a full disk.
        if (!written.ok() || written.value != read.value) return VolumeCopy::write_failed;
        bytes_to_copy -= read.value;
    }
    return VolumeCopy::done;
}

// Name of volume k + 1 (k >= 1): the first four characters of the base name, k in four
// digits, the extension. MVARC.ZIP is followed by MVAR0001.ZIP, MVAR0002.ZIP, ...
void next_volume_path(char* out, const PathParts& source, int16_t volume) {
    char stem[5];
    copy_cut(stem, sizeof stem, source.base_name, static_cast<uint16_t>(strlen(source.base_name)));
    char number[8];
    format_text(number, sizeof number, "%04d", volume);
    merge_path(out, PATH_CAPACITY, "", "", stem, "");
    uint16_t length = static_cast<uint16_t>(strlen(out));
    append_text(out, PATH_CAPACITY, &length, number);
    append_text(out, PATH_CAPACITY, &length, source.extension);
}

// The destination directory as copy_entry creates it: the directory part and the last
// name of dest_path (C:\MORVA gives \MORVA).
void destination_directory(char* out, const PathParts& dest) {
    uint16_t length = 0;
    out[0] = '\0';
    append_text(out, DIRECTORY_CAPACITY, &length, dest.directory);
    append_text(out, DIRECTORY_CAPACITY, &length, dest.base_name);
    append_text(out, DIRECTORY_CAPACITY, &length, dest.extension);
}

// The probe file that shows two directories to be one: MVPROBE0.$$$, or the next digit
// when a probe of that name lies in both already.
constexpr char PROBE_BASE_NAME[] = "MVPROBE0";
constexpr uint16_t PROBE_DIGIT = sizeof PROBE_BASE_NAME - 2;
constexpr char PROBE_EXTENSION[] = ".$$$";

bool file_there(const char* path) { return platform::find_first(path, 0, nullptr).ok(); }

// Whether the destination directory is the source directory under another drive letter:
// two letters mounted on one folder (DOSBox, a network drive) give one file two full names,
// which only a file made in the one and found in the other shows. The probe is removed at
// once; a directory where nothing can be made is no danger (the output's create fails).
bool same_directory(const PathParts& source, const PathParts& dest, const char* dest_directory) {
    char probe_name[sizeof PROBE_BASE_NAME];
    memcpy(probe_name, PROBE_BASE_NAME, sizeof probe_name);
    for (char digit = '0'; digit <= '9'; ++digit) {
        probe_name[PROBE_DIGIT] = digit;
        char in_dest[PATH_CAPACITY];
        char in_source[PATH_CAPACITY];
        merge_path(in_dest, sizeof in_dest, dest.drive, dest_directory, probe_name, PROBE_EXTENSION);
        merge_path(in_source, sizeof in_source, source.drive, source.directory, probe_name, PROBE_EXTENSION);
        const bool dest_has = file_there(in_dest);
        // One directory cannot hold a name and lack it.
        if (dest_has != file_there(in_source)) return false;
        if (dest_has) continue;
        platform::Result probe = platform::file_create(in_dest);
        if (!probe.ok()) return false;
        platform::file_close(probe.value);
        const bool seen = file_there(in_source);
        platform::file_delete(in_dest);
        return seen;
    }
    return false;
}

// Whether creating the output would cut the file being read (or the running installer):
// the destination is the disk's own directory. DOS compares full names, which see through
// SUBST, Linux the files' identities, which see through links and a folder mapped twice;
// the probe covers what neither can see.
bool output_is_source(const char* output_path, const char* volume_path, const PathParts& source,
                      const PathParts& dest, const char* dest_directory) {
    return platform::file_is_own_input(output_path, volume_path) || same_directory(source, dest, dest_directory);
}

}  // namespace


int16_t copy_entry(char* source_path, const char* dest_path, int16_t is_split) {
    platform::Result buffer = platform::memory_allocate(COPY_BUFFER_PARAGRAPHS);
    if (!buffer.ok()) return fail_copy(NO_MEMORY_TEXT);
    uint16_t buffer_segment = buffer.value;

    for (char* c = source_path; *c != '\0'; ++c) *c = upper_case(*c);
    PathParts source;
    split_path(source_path, &source);
    PathParts dest;
    split_path(dest_path, &dest);
    dest.drive[0] = upper_case(dest.drive[0]);

    // DOS has no error for selecting a drive that does not exist: it keeps the current one.
    if (dest.drive[0] != '\0') {
        uint8_t dest_drive = static_cast<uint8_t>(dest.drive[0] - 'A');
        platform::drive_select(dest_drive);
        if (platform::drive_current() != dest_drive) {
            platform::memory_free(buffer_segment);
            return fail_copy(BAD_DRIVE_TEXT);
        }
    }

    char directory[DIRECTORY_CAPACITY];
    destination_directory(directory, dest);
    make_path(directory);

    char output_path[PATH_CAPACITY];
    merge_path(output_path, sizeof output_path, dest.drive, directory, source.base_name, source.extension);

    VolumeSearch search;
    search.has_source_drive = source.drive[0] != '\0';
    search.source_drive = static_cast<uint8_t>(source.drive[0] - 'A');
    search.is_split = is_split;
    merge_path(search.expected_name, sizeof search.expected_name, "", "", source.base_name, source.extension);

    char volume_path[PATH_CAPACITY];
    merge_path(volume_path, sizeof volume_path, source.drive, source.directory, source.base_name,
               source.extension);

    // The output is created only once the first volume is open: a source that is not
    // there leaves no empty file behind that could pass for a copy.
    bool last = false;
    uint16_t volume_handle = wait_for_volume(search, volume_path, 1, &last);
    show_page(PROGRESS_PAGE);
    select_window(MAIN_WINDOW);
    if (output_is_source(output_path, volume_path, source, dest, directory)) {
        platform::file_close(volume_handle);
        platform::memory_free(buffer_segment);
        return fail_copy(OUTPUT_IS_SOURCE_TEXT);
    }
    platform::Result created = platform::file_create(output_path);
    if (!created.ok()) {
        platform::file_close(volume_handle);
        platform::memory_free(buffer_segment);
        return fail_copy(OUTPUT_OPEN_FAILED_TEXT);
    }
    uint16_t output_handle = created.value;
    platform::remove_if_stopped(output_path);  // a program ended at a disk prompt leaves no half file

    VolumeCopy outcome = VolumeCopy::done;
    for (int16_t volume = 1; outcome == VolumeCopy::done; ++volume) {
        if (volume > 1) volume_handle = wait_for_volume(search, volume_path, volume, &last);
        show_page(PROGRESS_PAGE);
        select_window(MAIN_WINDOW);

        char line[PROGRESS_LINE_CAPACITY];
        format_text(line, sizeof line, PROGRESS_LINE_FORMAT, volume_path, dest_path);
        outcome = copy_volume_data(volume_handle, output_handle, buffer_segment,
                                   volume_data_length(volume_handle, is_split), line);
        platform::file_close(volume_handle);
        if (outcome != VolumeCopy::done) break;
        ++progress_row;
        if (last) break;
        next_volume_path(volume_path, source, volume);
    }

    platform::file_close(output_handle);
    platform::remove_if_stopped(nullptr);
    platform::memory_free(buffer_segment);
    if (outcome == VolumeCopy::done) return 1;
    // Half a file must not stay behind looking like a copy.
    platform::file_delete(output_path);
    return fail_copy(outcome == VolumeCopy::read_failed ? SOURCE_READ_FAILED_TEXT : OUTPUT_WRITE_FAILED_TEXT);
}
