#include "studio.hpp"

#include <httplib.h>
#include <pthread.h>
#include <sys/random.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <cstdio>
#include <optional>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "aspect.hpp"
#include "console.hpp"
#include "convert.hpp"
#include "directory.hpp"
#include "embedded_files.hpp"
#include "file_descriptor.hpp"
#include "failure.hpp"
#include "files.hpp"
#include "load_picture.hpp"
#include "pak_reader.hpp"
#include "palette.hpp"
#include "picture_ops.hpp"
#include "pix4_format.hpp"
#include "png_writer.hpp"
#include "preview.hpp"
#include "safe_output.hpp"
#include "text.hpp"
#include "wording.hpp"

#include "quantara/command_line.hpp"

namespace tolvane::tool {

std::string shell_word(std::string_view word) {
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("_-+=.,/:@%").find(c) != std::string_view::npos;
    });
    if (plain) return std::string(word);
    std::string quoted = "'";
    for (const char c : word) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

bool is_plain_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos && is_valid_utf8(name);
}

bool same_token(std::string_view given, std::string_view expected) {
    if (given.size() != expected.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < given.size(); ++i) {
        difference = static_cast<unsigned char>(difference | (given[i] ^ expected[i]));
    }
    return difference == 0;
}

bool is_own_host(std::string_view host, std::uint16_t port) {
    const std::string suffix = ":" + std::to_string(port);
    return host == "127.0.0.1" + suffix || host == "localhost" + suffix;
}

std::string quantara_command(const std::string& input, const std::string& output,
                             const std::vector<std::string>& arguments) {
    std::string line = "quantara";
    for (const std::string* word : {&input, &output}) {
        line += ' ';
        line += shell_word(*word);
    }
    for (const std::string& argument : arguments) {
        line += ' ';
        line += shell_word(argument);
    }
    return line;
}

namespace {

// ---- Answers ----

// A request that cannot be served: the HTTP status and the one line the page shows.
struct Refusal {
    int status;
    std::string message;
};

std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            static constexpr char HEX[] = "0123456789abcdef";
            out += "\\u00";
            out += HEX[byte >> 4];
            out += HEX[byte & 15];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string window_json(const quantara::Window& window) {
    return "{\"x\":" + std::to_string(window.x) + ",\"y\":" + std::to_string(window.y) +
           ",\"width\":" + std::to_string(window.width) + ",\"height\":" + std::to_string(window.height) + "}";
}

// ---- Sources ----

// A picture the page may ask for: an entry of the directory, the one picture, or an upload.
struct Source {
    std::string path;   // where it is read
    std::string shown;  // how the command line names it
};

// The decoded, upright picture of the last source converted, and the page's view of it.
struct CachedPicture {
    std::string key;
    quantara::Picture upright;
    std::string display_png;
    // The picture scaled for the last change, and the settings it was scaled with: a change of
    // the dither mode, the tone or the border only finishes it again.
    std::string scale_key;
    std::optional<quantara::ScaledPicture> scaled;
};

// The settings that the crop, the trim and the scaling read (not the dither mode, the tone or the
// border index, which come after them).
std::string scale_key_of(const quantara::ConvertOptions& options) {
    std::string key = std::to_string(options.target_w) + "x" + std::to_string(options.target_h) + " key " +
                      std::to_string(static_cast<int>(options.key_mode)) + "/" + std::to_string(options.threshold) +
                      (options.nearest ? " nearest" : " lanczos") + (options.fit ? " fit" : " crop") + " gravity " +
                      std::to_string(static_cast<int>(options.gravity));
    if (options.gravity == quantara::Gravity::Focus) {
        // Exact: the doubles' own digits.
        char focus[64];
        std::snprintf(focus, sizeof focus, " %a,%a", options.focus.x, options.focus.y);
        key += focus;
    }
    if (options.crop) {
        const quantara::Window& crop = *options.crop;
        key += " window " + std::to_string(crop.x) + "," + std::to_string(crop.y) + "," + std::to_string(crop.width) +
               "," + std::to_string(crop.height);
    }
    return key;
}

class Studio {
public:
    explicit Studio(const StudioCommand& command);
    Studio(const Studio&) = delete;
    Studio& operator=(const Studio&) = delete;
    ~Studio();

    std::string page_file(std::string_view name) const;
    std::string list_json() const;
    std::string convert_answer(const httplib::Request& request);
    std::string source_png(const httplib::Request& request);
    std::string upload(const httplib::Request& request);
    std::string save_json(const httplib::Request& request);

    const std::string& token() const { return token_; }

private:
    Source source_of(const httplib::Request& request) const;
    std::optional<std::string> directory_entry(const std::string& name) const;
    quantara::ConvertOptions parse_arguments(const Source& source, const std::string& output,
                                             const std::vector<std::string>& arguments) const;
    CachedPicture& cached(const Source& source, const quantara::ConvertOptions& options);

    std::string token_;
    std::string directory_;       // the directory given, or empty for one picture
    std::string directory_real_;  // its real path
    std::string picture_;         // the one picture given, or empty
    std::string out_shown_;       // the output directory as given ("" for the current one)
    TargetDirectory out_;
    std::string upload_directory_;
    std::vector<Source> uploads_;
    std::mutex mutex_;  // one conversion at a time, and the cache and uploads with it
    std::optional<CachedPicture> cache_;
};

// Whether the regular file `name` of `directory` begins as a ".pix" picture does.
bool begins_with_pix4_magic(const TargetDirectory& directory, const std::string& name) {
    const int fd = openat(directory.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw IoError(describe_os_error(errno));
    const FileDescriptor file(fd);
    std::array<std::uint8_t, 4> head{};
    std::size_t got = 0;
    while (got < head.size()) {
        const ssize_t n = read(fd, head.data() + got, head.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got == head.size() && std::equal(head.begin(), head.end(), quantara::PIX4_MAGIC.begin());
}

std::string random_token() {
    std::array<std::uint8_t, 16> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw Failure("Failed to make a token: " + describe_os_error(errno), FATAL_STATUS);
        }
        filled += static_cast<std::size_t>(got);
    }
    std::string token;
    for (const std::uint8_t byte : bytes) {
        static constexpr char HEX[] = "0123456789abcdef";
        token += HEX[byte >> 4];
        token += HEX[byte & 15];
    }
    return token;
}

std::optional<std::string> real_path(const std::string& path) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr) return std::nullopt;
    return std::string(resolved);
}

std::string joined(const std::string& directory, const std::string& name) {
    if (directory.empty()) return name;
    return directory.back() == '/' ? directory + name : directory + "/" + name;
}

TargetDirectory open_output_directory(const std::string& out) {
    const std::string path = out.empty() ? "." : out;
    try {
        create_directories(path);
        return TargetDirectory::open(path);
    } catch (const IoError& error) {
        throw Failure("Failed to create directory '" + display_name(path) + "': " + error.description(),
                      FATAL_STATUS);
    }
}

Studio::Studio(const StudioCommand& command)
    : token_(random_token()), out_shown_(command.out), out_(open_output_directory(command.out)) {
    const std::string source = command.source.empty() ? "." : command.source;
    struct stat status {};
    if (stat(source.c_str(), &status) != 0) {
        throw Failure("Failed to read '" + display_name(source) + "': " + describe_os_error(errno), FATAL_STATUS);
    }
    if (S_ISREG(status.st_mode)) {
        picture_ = source;
    } else {
        directory_ = command.source.empty() ? "." : command.source;
        directory_real_ = real_path(directory_).value_or(directory_);
    }
    const char* temporary = std::getenv("TMPDIR");
    std::string pattern = joined(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp", "tolvane-studio-XXXXXX");
    if (const char* made = mkdtemp(pattern.data())) upload_directory_ = made;
}

Studio::~Studio() {
    if (upload_directory_.empty()) return;
    try {
        DirectoryListing listing = DirectoryListing::open(upload_directory_);
        std::vector<std::string> names;
        while (const auto name = listing.next()) names.push_back(*name);
        for (const std::string& name : names) unlink(joined(upload_directory_, name).c_str());
    } catch (const IoError&) {
        // What cannot be listed stays in the temporary folder.
    }
    rmdir(upload_directory_.c_str());
}

std::string Studio::page_file(std::string_view name) const {
    for (const EmbeddedFile& file : embedded_files()) {
        if (file.name != name) continue;
        std::string text(file.bytes);
        // The page's own references carry the token, so that every request shows it.
        for (std::size_t at = 0; (at = text.find("@TOKEN@", at)) != std::string::npos; at += token_.size()) {
            text.replace(at, 7, token_);
        }
        return text;
    }
    return {};
}

// The path of the directory's entry `name`, when it is a regular file in the directory (a link
// only when what it leads to lies inside the directory too).
std::optional<std::string> Studio::directory_entry(const std::string& name) const {
    if (directory_.empty() || !is_plain_name(name)) return std::nullopt;
    const std::string path = joined(directory_, name);
    const auto status = status_following_links(path);
    if (!status || !status->regular_file) return std::nullopt;
    const auto real = real_path(path);
    if (!real || real->rfind(directory_real_ == "/" ? "/" : directory_real_ + "/", 0) != 0) return std::nullopt;
    return path;
}

std::string Studio::list_json() const {
    std::vector<std::string> names;
    if (!picture_.empty()) {
        names.push_back(picture_);
    } else {
        try {
            DirectoryListing listing = DirectoryListing::open(directory_);
            while (const auto name = listing.next()) {
                if (quantara::format_for_path(*name) && directory_entry(*name)) names.push_back(*name);
            }
        } catch (const IoError& error) {
            throw Refusal{500, "Failed to read '" + display_name(directory_) + "': " + error.description()};
        }
        std::sort(names.begin(), names.end());
    }
    std::string json = "{\"pictures\":[";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) json += ',';
        json += json_string(names[i]);
    }
    json += "],\"single\":" + std::string(picture_.empty() ? "false" : "true");
    json += ",\"upload_limit\":" + std::to_string(STUDIO_UPLOAD_LIMIT) + "}";
    return json;
}

Source Studio::source_of(const httplib::Request& request) const {
    if (request.has_param("upload")) {
        const std::string id = request.get_param_value("upload");
        std::size_t index = 0;
        for (const char c : id) {
            if (c < '0' || c > '9' || index > 100000) throw Refusal{404, "No such upload: " + display_name(id)};
            index = index * 10 + static_cast<std::size_t>(c - '0');
        }
        if (id.empty() || index >= uploads_.size()) throw Refusal{404, "No such upload: " + display_name(id)};
        return uploads_[index];
    }
    const std::string name = request.get_param_value("picture");
    if (!picture_.empty()) {
        if (name != picture_) throw Refusal{404, "No such picture: " + display_name(name)};
        return {picture_, picture_};
    }
    const auto path = directory_entry(name);
    if (!path || !quantara::format_for_path(name)) throw Refusal{404, "No such picture: " + display_name(name)};
    return {*path, *path};
}

quantara::ConvertOptions Studio::parse_arguments(const Source& source, const std::string& output,
                                                 const std::vector<std::string>& arguments) const {
    std::vector<std::string> line = {"quantara", source.path, output};
    line.insert(line.end(), arguments.begin(), arguments.end());
    std::optional<quantara::ConvertOptions> options;
    try {
        options = quantara::parse_command_line(line);
    } catch (const quantara::UsageError& error) {
        throw Refusal{400, error.what()};
    }
    if (!options) throw Refusal{400, "The picture and the output are missing"};
    if (options->target_w == 0 || options->target_h == 0 || options->target_w > STUDIO_MAX_TARGET ||
        options->target_h > STUDIO_MAX_TARGET) {
        throw Refusal{400, "The studio converts to targets of 1 to " + std::to_string(STUDIO_MAX_TARGET) +
                               " pixels each way, not " + size_text(options->target_w, options->target_h)};
    }
    return *options;
}

std::vector<std::string> arguments_of(const httplib::Request& request) {
    std::vector<std::string> arguments;
    const std::size_t count = request.get_param_value_count("arg");
    for (std::size_t i = 0; i < count; ++i) arguments.push_back(request.get_param_value("arg", i));
    return arguments;
}

// The page's view of an upright picture: at most STUDIO_DISPLAY_SIZE pixels on its long side, see-through
// parts over a checkerboard, as a PNG.
std::string display_png(const quantara::Picture& upright) {
    const std::uint32_t long_side = std::max(upright.width(), upright.height());
    std::uint32_t width = upright.width();
    std::uint32_t height = upright.height();
    if (long_side > STUDIO_DISPLAY_SIZE) {
        width = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::uint64_t{width} * STUDIO_DISPLAY_SIZE / long_side));
        height = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::uint64_t{height} * STUDIO_DISPLAY_SIZE / long_side));
    }
    const quantara::RgbaPicture small =
        quantara::to_rgba8(quantara::resample(upright, width, height, quantara::ResampleFilter::Lanczos3));
    MemorySink sink;
    write_rgb_png(
        width, height,
        [&small](std::uint32_t y, std::span<std::uint8_t> row) {
            for (std::uint32_t x = 0; x < small.width; ++x) {
                const std::uint8_t* pixel = &small.pixels[(std::size_t{y} * small.width + x) * 4];
                const unsigned checker = ((x / 8 + y / 8) % 2) ? 0xCC : 0xFF;
                for (int c = 0; c < 3; ++c) {
                    row[x * 3 + static_cast<std::size_t>(c)] =
                        static_cast<std::uint8_t>((pixel[c] * pixel[3] + checker * (255u - pixel[3]) + 127) / 255);
                }
            }
        },
        sink);
    return {sink.bytes().begin(), sink.bytes().end()};
}

CachedPicture& Studio::cached(const Source& source, const quantara::ConvertOptions& options) {
    // A file changed on disk is decoded again.
    struct stat status {};
    if (stat(source.path.c_str(), &status) != 0) {
        throw Refusal{422, "Failed to open image: " + describe_os_error(errno)};
    }
    const std::string key = source.path + (options.orient ? "\n1\n" : "\n0\n") + std::to_string(status.st_size) + "\n" +
                            std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec);
    if (!cache_ || cache_->key != key) {
        // The old picture goes first: two large pictures need not fit at once.
        cache_.reset();
        try {
            CachedPicture picture{key, quantara::load_upright_picture(options), {}, {}, std::nullopt};
            picture.display_png = display_png(picture.upright);
            cache_ = std::move(picture);
        } catch (const Failure& failure) {
            throw Refusal{422, failure.what()};
        }
    }
    return *cache_;
}

std::string Studio::source_png(const httplib::Request& request) {
    const std::lock_guard lock(mutex_);
    const Source source = source_of(request);
    // Read from quantara's arguments, as a conversion reads them, so that both use one picture.
    return cached(source, parse_arguments(source, "studio.pix", arguments_of(request))).display_png;
}

// The answer to a change: a 4-byte little-endian length, that many bytes of JSON (sizes, the
// window, the counts), then the reference and the result as RGBA, see-through pixels with alpha 0.
std::string Studio::convert_answer(const httplib::Request& request) {
    const std::lock_guard lock(mutex_);
    const Source source = source_of(request);
    const quantara::ConvertOptions options = parse_arguments(source, "studio.pix", arguments_of(request));
    CachedPicture& picture = cached(source, options);
    quantara::FinalPicture final_picture;
    quantara::IndexBuffer indices;
    try {
        const std::string scale_key = scale_key_of(options);
        if (!picture.scaled || picture.scale_key != scale_key) {
            picture.scaled.reset();
            picture.scaled = quantara::scale_upright_picture(picture.upright, options);
            picture.scale_key = scale_key;
        }
        final_picture = quantara::finish_final_picture(*picture.scaled, options);
        indices = quantara::quantize_final_picture(final_picture, options);
    } catch (const Failure& failure) {
        throw Refusal{422, failure.what()};
    }
    const quantara::RgbaPicture& final_rgba = final_picture.picture;
    const std::size_t pixels = std::size_t{final_rgba.width} * final_rgba.height;
    std::vector<std::uint8_t> reference(final_rgba.pixels);
    std::vector<std::uint8_t> result(pixels * 4);
    std::array<std::uint64_t, 16> counts{};
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t index = indices[i] & 0x0F;
        ++counts[index];
        const bool clear = final_picture.mask[i] != 0;
        const quantara::PaletteColour colour = quantara::PALETTE[index];
        result[i * 4] = colour.r;
        result[i * 4 + 1] = colour.g;
        result[i * 4 + 2] = colour.b;
        result[i * 4 + 3] = clear ? 0 : 255;
        reference[i * 4 + 3] = clear ? 0 : 255;
    }
    const std::uint32_t long_side = std::max(picture.upright.width(), picture.upright.height());
    const double scale = long_side > STUDIO_DISPLAY_SIZE ? double(STUDIO_DISPLAY_SIZE) / long_side : 1.0;
    std::string json = "{\"width\":" + std::to_string(final_rgba.width) + ",\"height\":" +
                       std::to_string(final_rgba.height);
    json += ",\"upright\":{\"width\":" + std::to_string(picture.upright.width()) +
            ",\"height\":" + std::to_string(picture.upright.height()) + "}";
    json += ",\"display_scale\":" + std::to_string(scale);
    json += ",\"window\":" + window_json(final_picture.window) + ",\"inner\":" + window_json(final_picture.inner);
    json += ",\"counts\":[";
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (i > 0) json += ',';
        json += std::to_string(counts[i]);
    }
    json += "]}";
    std::string answer;
    answer.reserve(4 + json.size() + reference.size() + result.size());
    for (int shift = 0; shift < 32; shift += 8) answer += static_cast<char>(json.size() >> shift & 0xFF);
    answer += json;
    answer.append(reinterpret_cast<const char*>(reference.data()), reference.size());
    answer.append(reinterpret_cast<const char*>(result.data()), result.size());
    return answer;
}

std::string Studio::upload(const httplib::Request& request) {
    const std::lock_guard lock(mutex_);
    const std::string name = request.get_param_value("name");
    if (!is_plain_name(name)) throw Refusal{400, "An upload needs a plain file name, not " + display_name(name)};
    if (upload_directory_.empty()) throw Refusal{500, "There is no folder for uploads"};
    // Kept under a name of our own with the upload's extension, which chooses the decoder.
    const std::size_t dot = name.rfind('.');
    std::string extension = dot == std::string::npos ? "" : name.substr(dot);
    if (extension.size() > 12 || !std::all_of(extension.begin() + (extension.empty() ? 0 : 1), extension.end(),
                                               [](char c) { return std::isalnum(static_cast<unsigned char>(c)); })) {
        extension.clear();
    }
    const std::string stored = "upload-" + std::to_string(uploads_.size()) + extension;
    try {
        const TargetDirectory directory = TargetDirectory::open(upload_directory_);
        PendingFile file = PendingFile::create(directory, stored);
        file.write({reinterpret_cast<const std::uint8_t*>(request.body.data()), request.body.size()});
        file.finish();
        file.take_name(false);
    } catch (const IoError& error) {
        throw Refusal{500, "Failed to keep the upload: " + std::string(error.description())};
    }
    uploads_.push_back({joined(upload_directory_, stored), name});
    return "{\"upload\":" + std::to_string(uploads_.size() - 1) + ",\"name\":" + json_string(name) + "}";
}

std::string Studio::save_json(const httplib::Request& request) {
    const std::lock_guard lock(mutex_);
    const Source source = source_of(request);
    const std::string name = request.get_param_value("output");
    if (!is_plain_name(name) || name.size() < 5 || name.substr(name.size() - 4) != ".pix") {
        throw Refusal{400, "The output must be a plain file name ending in .pix, not " + display_name(name)};
    }
    const std::vector<std::string> arguments = arguments_of(request);
    const std::string output_shown = joined(out_shown_, name);
    const quantara::ConvertOptions options = parse_arguments(source, output_shown, arguments);

    std::optional<unsigned> permissions;
    try {
        if (const auto entry = out_.entry(name)) {
            if (entry->kind != EntryKind::RegularFile) {
                throw Refusal{403, "Will not write over '" + display_name(name) + "': it is not a regular file"};
            }
            const auto input = status_following_links(source.path);
            if (input && input->identity == entry->identity) {
                throw Refusal{403, "Will not write over '" + display_name(name) + "': it is the picture itself"};
            }
            if (request.get_param_value("confirm") != "1") {
                if (!begins_with_pix4_magic(out_, name)) {
                    throw Refusal{409, "'" + display_name(name) + "' exists and is not a .pix picture"};
                }
            }
            permissions = entry->permissions;
        }
    } catch (const IoError& error) {
        throw Refusal{500, "Failed to create '" + display_name(output_shown) + "': " + error.description()};
    }

    const CachedPicture& picture = cached(source, options);
    std::vector<std::uint8_t> bytes;
    try {
        const quantara::FinalPicture final_picture = quantara::prepare_final_picture(picture.upright, options);
        const quantara::IndexBuffer indices = quantara::quantize_final_picture(final_picture, options);
        const std::uint32_t width = final_picture.picture.width;
        const std::uint32_t height = final_picture.picture.height;
        bytes.assign(quantara::PIX4_MAGIC.begin(), quantara::PIX4_MAGIC.end());
        for (const std::uint32_t size : {width, height}) {
            bytes.push_back(static_cast<std::uint8_t>(size & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>(size >> 8));
        }
        const std::vector<std::uint8_t> rows = pack_indices(indices, width, height);
        bytes.insert(bytes.end(), rows.begin(), rows.end());
    } catch (const Failure& failure) {
        throw Refusal{422, failure.what()};
    }
    try {
        PendingFile file = PendingFile::create(out_, name, permissions);
        file.write(bytes);
        file.finish();
        file.take_name(true);
    } catch (const IoError& error) {
        throw Refusal{500, "Failed to write '" + display_name(output_shown) + "': " + error.description()};
    }
    return "{\"saved\":" + json_string(output_shown) + ",\"bytes\":" + std::to_string(bytes.size()) +
           ",\"command\":" + json_string(quantara_command(source.shown, output_shown, arguments)) + "}";
}

// ---- Serving ----

// With a charset, which the HTTP library does not compress: brotli at its highest quality takes
// seconds over a conversion's answer, and on the loopback nothing is gained by it.
constexpr std::string_view JSON_TYPE = "application/json; charset=utf-8";

std::string_view content_type(std::string_view name) {
    if (name.ends_with(".html")) return "text/html; charset=utf-8";
    if (name.ends_with(".css")) return "text/css; charset=utf-8";
    return "text/javascript; charset=utf-8";
}

template <class Produce>
void answer(httplib::Response& response, std::string_view type, Produce&& produce) {
    try {
        response.set_content(produce(), std::string(type));
        response.status = 200;
    } catch (const Refusal& refusal) {
        response.status = refusal.status;
        response.set_content(refusal.message, "text/plain; charset=utf-8");
    } catch (const std::bad_alloc&) {
        response.status = 500;
        response.set_content(std::string("error: ") + OUT_OF_MEMORY, "text/plain; charset=utf-8");
    }
}

}  // namespace

int run_studio(const StudioCommand& command) {
    Studio studio(command);
    httplib::Server server;
    server.set_payload_max_length(STUDIO_UPLOAD_LIMIT);
    std::uint16_t port = command.port;

    server.set_pre_routing_handler([&](const httplib::Request& request, httplib::Response& response) {
        response.set_header("Cache-Control", "no-store");
        response.set_header("Referrer-Policy", "no-referrer");
        response.set_header("X-Content-Type-Options", "nosniff");
        response.set_header("Content-Security-Policy",
                            "default-src 'self'; img-src 'self' blob: data:; frame-ancestors 'none'");
        if (!is_own_host(request.get_header_value("Host"), port)) {
            response.status = 421;
            response.set_content("This server answers only to 127.0.0.1:" + std::to_string(port) +
                                     " and localhost:" + std::to_string(port),
                                 "text/plain; charset=utf-8");
            return httplib::Server::HandlerResponse::Handled;
        }
        const std::string given = request.has_param("token") ? request.get_param_value("token")
                                                               : request.get_header_value("X-Studio-Token");
        if (!same_token(given, studio.token())) {
            response.status = 403;
            response.set_content("The token is missing or wrong: open the address the studio printed",
                                 "text/plain; charset=utf-8");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (!response.body.empty()) return;
        if (response.status == 413) {
            response.set_content("The upload is larger than " + std::to_string(STUDIO_UPLOAD_LIMIT >> 20) + " MiB",
                                 "text/plain; charset=utf-8");
        } else if (response.status == 404) {
            response.set_content("Not found", "text/plain; charset=utf-8");
        }
    });

    server.Get("/", [&](const httplib::Request&, httplib::Response& response) {
        answer(response, content_type("studio.html"), [&] { return studio.page_file("studio.html"); });
    });
    for (const std::string name : {"studio.css", "studio.js"}) {
        server.Get("/" + name, [&studio, name](const httplib::Request&, httplib::Response& response) {
            answer(response, content_type(name), [&] { return studio.page_file(name); });
        });
    }
    server.Get("/api/pictures", [&](const httplib::Request&, httplib::Response& response) {
        answer(response, JSON_TYPE, [&] { return studio.list_json(); });
    });
    server.Get("/api/source", [&](const httplib::Request& request, httplib::Response& response) {
        answer(response, "image/png", [&] { return studio.source_png(request); });
    });
    server.Get("/api/convert", [&](const httplib::Request& request, httplib::Response& response) {
        answer(response, "application/octet-stream", [&] { return studio.convert_answer(request); });
    });
    server.Post("/api/upload", [&](const httplib::Request& request, httplib::Response& response) {
        answer(response, JSON_TYPE, [&] { return studio.upload(request); });
    });
    server.Post("/api/save", [&](const httplib::Request& request, httplib::Response& response) {
        answer(response, JSON_TYPE, [&] { return studio.save_json(request); });
    });

    // SIGINT and SIGTERM are taken by a thread of their own, which stops the server; every other
    // thread is started with both blocked.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    bool bound = false;
    if (port == 0) {
        const int any = server.bind_to_any_port("127.0.0.1");
        bound = any > 0;
        port = static_cast<std::uint16_t>(any > 0 ? any : 0);
    } else {
        bound = server.bind_to_port("127.0.0.1", port);
    }
    if (!bound) {
        pthread_sigmask(SIG_UNBLOCK, &stop_signals, nullptr);
        throw Failure("Failed to listen on 127.0.0.1:" + std::to_string(command.port), FATAL_STATUS);
    }
    std::atomic<bool> signalled = false;
    std::thread waiter([&] {
        int signal_number = 0;
        sigwait(&stop_signals, &signal_number);
        signalled = true;
        server.stop();
    });
    print_out("Studio: open http://127.0.0.1:" + std::to_string(port) + "/?token=" + studio.token() +
              " (Ctrl+C ends it)");
    server.listen_after_bind();
    // The listener may have ended on its own: wake the waiting thread so it can be joined.
    if (!signalled) pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    pthread_sigmask(SIG_UNBLOCK, &stop_signals, nullptr);
    return 0;
}

}  // namespace tolvane::tool
