#include "studio.hpp"

#include <httplib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "aspect.hpp"
#include "console.hpp"
#include "convert.hpp"
#include "directory.hpp"
#include "embedded_files.hpp"
#include "failure.hpp"
#include "file_head.hpp"
#include "file_stamp.hpp"
#include "files.hpp"
#include "listening_socket.hpp"
#include "load_picture.hpp"
#include "pak_reader.hpp"
#include "paths.hpp"
#include "palette.hpp"
#include "picture_ops.hpp"
#include "pix4_format.hpp"
#include "pix4_writer.hpp"
#include "png_writer.hpp"
#include "preview.hpp"
#include "private_folder.hpp"
#include "random_bytes.hpp"
#include "safe_output.hpp"
#include "stop_signals.hpp"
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

std::optional<std::vector<std::string>> shell_words_of(std::string_view line) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < line.size()) {
        if (line[at] == ' ') {
            ++at;
            continue;
        }
        std::string word;
        while (at < line.size() && line[at] != ' ') {
            if (line[at] == '\'') {
                const std::size_t end = line.find('\'', at + 1);
                if (end == std::string_view::npos) return std::nullopt;
                word.append(line.substr(at + 1, end - at - 1));
                at = end + 1;
            } else if (line[at] == '\\') {
                if (at + 1 >= line.size()) return std::nullopt;
                word += line[at + 1];
                at += 2;
            } else {
                word += line[at++];
            }
        }
        words.push_back(std::move(word));
    }
    return words;
}

bool is_output_name(std::string_view name) {
    if (!is_plain_name(name) || name.size() < 5) return false;
    if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
        return false;
    }
    std::string extension(name.substr(name.size() - 4));
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".pix";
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
    std::uint64_t version = 0;  // counts the pictures decoded, so that the page knows a new one
    // Shared with a source view being made outside the lock.
    std::shared_ptr<const quantara::Picture> upright;
    std::string display_png;  // made when first asked for
    // What the picture's trim and attention measured, kept for the next change.
    std::unique_ptr<quantara::PictureMeasures> measures;
    // The picture scaled for the last change, and the plan it was scaled for: a change that leaves
    // the plan as it was (the dither mode, the tone, the border index) only finishes it again.
    std::optional<quantara::ConversionPlan> plan;
    std::optional<quantara::ScaledPicture> scaled;
};

// The key under which a decoded picture is kept: the file, as it is on disk now, and whether it is
// turned upright. A file replaced or rewritten, even with its old size and time, has a new key.
std::string picture_key(const std::string& path, bool orient) {
    FileStamp stamp;
    try {
        stamp = file_stamp(path);
    } catch (const IoError& error) {
        throw Refusal{422, "Failed to open image: " + std::string(error.description())};
    }
    return path + (orient ? "\n1\n" : "\n0\n") + std::to_string(stamp.size) + " " + std::to_string(stamp.device) +
           ":" + std::to_string(stamp.file) + " " + std::to_string(stamp.modified) + " " +
           std::to_string(stamp.changed);
}

// The largest number of uploads kept at once: a new one beyond it removes the oldest.
constexpr std::size_t UPLOADS_KEPT = 8;
// The largest number of option arguments a request may carry.
constexpr std::size_t MOST_ARGUMENTS = 64;

class Studio {
public:
    explicit Studio(const StudioCommand& command);
    Studio(const Studio&) = delete;
    Studio& operator=(const Studio&) = delete;

    std::string page_file(std::string_view name) const;
    std::string list_json() const;
    std::string convert_answer(const httplib::Request& request);
    std::string source_png(const httplib::Request& request);
    std::string upload(const httplib::Request& request, const httplib::ContentReader& reader);
    std::string save_json(const httplib::Request& request);
    std::string pix_download(const httplib::Request& request);

    const std::string& token() const { return token_; }

private:
    Source source_of(const httplib::Request& request) const;
    std::optional<std::string> directory_entry(const std::string& name) const;
    quantara::ConvertOptions parse_arguments(const Source& source, const std::string& output,
                                             const std::vector<std::string>& arguments) const;
    CachedPicture& cached(const Source& source, const quantara::ConvertOptions& options);
    std::vector<std::uint8_t> pix_bytes(const Source& source, const quantara::ConvertOptions& options);

    std::string token_;
    std::string directory_;       // the directory given, or empty for one picture
    std::string directory_real_;  // its real path
    std::string picture_;         // the one picture given, or empty
    std::string out_shown_;       // the output directory as given ("" for the current one)
    std::optional<PrivateFolder> upload_folder_;
    std::atomic<std::uint64_t> uploads_begun_ = 0;
    std::map<std::size_t, Source> uploads_;  // by number; the oldest are removed
    std::size_t uploads_made_ = 0;
    std::mutex mutex_;  // one conversion at a time, and the cache and uploads with it
    std::optional<CachedPicture> cache_;
    std::uint64_t decoded_ = 0;
};

std::string random_token() {
    std::array<std::uint8_t, 16> bytes{};
    try {
        fill_random_bytes(bytes);
    } catch (const IoError& error) {
        throw Failure("Failed to make a token: " + std::string(error.description()), FATAL_STATUS);
    }
    std::string token;
    for (const std::uint8_t byte : bytes) {
        static constexpr char HEX[] = "0123456789abcdef";
        token += HEX[byte >> 4];
        token += HEX[byte & 15];
    }
    return token;
}

std::string joined(const std::string& directory, const std::string& name) {
    if (directory.empty()) return name;
    return directory.back() == '/' ? directory + name : directory + "/" + name;
}

// The output directory, opened anew for every save by its path: made again, or renamed, it is
// the directory of that path that is written to.
TargetDirectory open_output_directory(const std::string& out) {
    const std::string path = out.empty() ? "." : out;
    create_directories(path);
    return TargetDirectory::open(path);
}

Studio::Studio(const StudioCommand& command) : token_(random_token()), out_shown_(command.out) {
    try {
        open_output_directory(command.out);
    } catch (const IoError& error) {
        throw Failure("Failed to create directory '" + display_name(command.out.empty() ? "." : command.out) +
                          "': " + error.description(),
                      FATAL_STATUS);
    }
    const std::string source = command.source.empty() ? "." : command.source;
    FileStamp status;
    try {
        status = file_stamp(source);
    } catch (const IoError& error) {
        throw Failure("Failed to read '" + display_name(source) + "': " + error.description(), FATAL_STATUS);
    }
    if (status.regular_file) {
        picture_ = source;
    } else {
        directory_ = source;
        directory_real_ = real_path(directory_).value_or(directory_);
    }
    try {
        upload_folder_.emplace(PrivateFolder::create("tolvane-studio-"));
    } catch (const IoError&) {
        // Uploads are refused, with the reason, when there is no folder for them.
    }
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
    // Inside the directory: its real path, then a separator (the system's own; the root ends in one).
    const std::string& top = directory_real_;
    const bool inside = real && real->size() > top.size() && real->compare(0, top.size(), top) == 0 &&
                        (is_path_separator((*real)[top.size()]) || (!top.empty() && is_path_separator(top.back())));
    if (!inside) return std::nullopt;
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
        if (id.empty() || index >= uploads_made_) throw Refusal{404, "No such upload: " + display_name(id)};
        const auto found = uploads_.find(index);
        if (found == uploads_.end()) {
            throw Refusal{410, "The upload was removed to make room for newer ones: open the picture again"};
        }
        return found->second;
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

// quantara's option arguments, sent as a0, a1, … in order: numbered keys keep equal values apart
// (the HTTP library keeps only one of several equal key=value pairs).
std::vector<std::string> arguments_of(const httplib::Request& request) {
    if (request.has_param("arg")) throw Refusal{400, "The arguments are sent as a0, a1, …, not as arg"};
    std::vector<std::string> arguments;
    for (;;) {
        std::string key(1, 'a');
        key.append(std::to_string(arguments.size()));
        if (!request.has_param(key)) break;
        if (arguments.size() == MOST_ARGUMENTS) {
            throw Refusal{400, "More than " + std::to_string(MOST_ARGUMENTS) + " arguments"};
        }
        arguments.push_back(request.get_param_value(key));
    }
    if (request.params.size() > arguments.size() + 8) throw Refusal{400, "The request has unknown parameters"};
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
    // A large picture is first thinned to twice the size shown by taking every n-th pixel, so that
    // the filter reads a few megapixels, not all of them.
    std::optional<quantara::Picture> thinned;
    if (long_side > 2 * STUDIO_DISPLAY_SIZE) {
        thinned = quantara::resample(upright, width * 2, height * 2, quantara::ResampleFilter::Nearest);
    }
    const quantara::RgbaPicture small = quantara::to_rgba8(
        quantara::resample(thinned ? *thinned : upright, width, height, quantara::ResampleFilter::Lanczos3));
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
    const std::string key = picture_key(source.path, options.orient);
    if (!cache_ || cache_->key != key) {
        // The old picture goes first: two large pictures need not fit at once.
        cache_.reset();
        try {
            cache_ = CachedPicture{key, ++decoded_,
                                   std::make_shared<const quantara::Picture>(quantara::load_upright_picture(options)),
                                   {}, nullptr, std::nullopt, std::nullopt};
        } catch (const Failure& failure) {
            throw Refusal{422, failure.what()};
        }
    }
    return *cache_;
}

std::string Studio::source_png(const httplib::Request& request) {
    std::shared_ptr<const quantara::Picture> upright;
    std::uint64_t version = 0;
    {
        const std::lock_guard lock(mutex_);
        const Source source = source_of(request);
        // Read from quantara's arguments, as a conversion reads them, so that both use one picture.
        const CachedPicture& picture = cached(source, parse_arguments(source, "studio.pix", arguments_of(request)));
        if (!picture.display_png.empty()) return picture.display_png;
        upright = picture.upright;
        version = picture.version;
    }
    // Made when first asked for, after the first result, and without holding up the conversions.
    std::string png = display_png(*upright);
    const std::lock_guard lock(mutex_);
    if (cache_ && cache_->version == version) cache_->display_png = png;
    return png;
}

// The answer to a change: a 4-byte little-endian length, that many bytes of JSON (sizes, the
// window, the counts, which picture), then the reference and the result as RGBA, see-through
// pixels with alpha 0.
std::string Studio::convert_answer(const httplib::Request& request) {
    const std::lock_guard lock(mutex_);
    const Source source = source_of(request);
    const std::vector<std::string> arguments = arguments_of(request);
    const quantara::ConvertOptions options = parse_arguments(source, "studio.pix", arguments);
    CachedPicture& picture = cached(source, options);
    quantara::FinalPicture final_picture;
    quantara::IndexBuffer indices;
    try {
        if (!picture.measures) {
            picture.measures = std::make_unique<quantara::PictureMeasures>(*picture.upright, quantara::ORIENT_AS_STORED);
        }
        const quantara::ConversionPlan plan =
            quantara::plan_conversion(quantara::upright_header(*picture.upright), options, *picture.measures);
        if (!picture.scaled || picture.plan != plan) {
            picture.scaled.reset();
            picture.scaled = quantara::scale_for_plan(*picture.upright, plan);
            picture.plan = plan;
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
    const std::uint32_t long_side = std::max(picture.upright->width(), picture.upright->height());
    const double scale = long_side > STUDIO_DISPLAY_SIZE ? double(STUDIO_DISPLAY_SIZE) / long_side : 1.0;
    std::string json = "{\"width\":" + std::to_string(final_rgba.width) + ",\"height\":" +
                       std::to_string(final_rgba.height);
    json += ",\"picture\":" + std::to_string(picture.version);
    json += ",\"upright\":{\"width\":" + std::to_string(picture.upright->width()) +
            ",\"height\":" + std::to_string(picture.upright->height()) + "}";
    json += ",\"display_scale\":" + std::to_string(scale);
    json += ",\"window\":" + window_json(final_picture.window) + ",\"inner\":" + window_json(final_picture.inner);
    json += ",\"arguments\":[";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) json += ',';
        json += json_string(arguments[i]);
    }
    json += "],\"counts\":[";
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

// An upload is the picture's bytes as the request's body, with or without a length (chunked), and
// is read as it comes into a file of the upload folder, counted against the limit on the way.
std::string Studio::upload(const httplib::Request& request, const httplib::ContentReader& reader) {
    const std::string name = request.get_param_value("name");
    if (!is_plain_name(name)) throw Refusal{400, "An upload needs a plain file name, not " + display_name(name)};
    if (!upload_folder_) throw Refusal{500, "There is no folder for uploads"};
    if (request.is_multipart_form_data()) {
        throw Refusal{415, "An upload is the picture's own bytes as the body, not a form"};
    }
    if (request.has_header("Content-Length")) {
        const std::string length = request.get_header_value("Content-Length");
        if (length.empty() || !std::all_of(length.begin(), length.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            throw Refusal{400, "The upload's length is not a number"};
        }
        if (length.size() > 18 || std::stoull(length) > STUDIO_UPLOAD_LIMIT) {
            throw Refusal{413, "The upload is larger than " + std::to_string(STUDIO_UPLOAD_LIMIT >> 20) + " MiB"};
        }
    }
    // Kept under a name of our own with the upload's extension, which chooses the decoder.
    const std::size_t dot = name.rfind('.');
    std::string extension = dot == std::string::npos ? "" : name.substr(dot);
    if (extension.size() > 12 || !std::all_of(extension.begin() + (extension.empty() ? 0 : 1), extension.end(),
                                               [](char c) { return std::isalnum(static_cast<unsigned char>(c)); })) {
        extension.clear();
    }
    const std::uint64_t number = uploads_begun_++;
    const std::string stored = "upload-" + std::to_string(number) + extension;
    std::uint64_t received = 0;
    bool too_large = false;
    try {
        const TargetDirectory directory = TargetDirectory::open(upload_folder_->path());
        PendingFile file = PendingFile::create(directory, stored);
        const bool whole = reader([&](const char* data, std::size_t length) {
            received += length;
            if (received > STUDIO_UPLOAD_LIMIT) {
                too_large = true;
                return false;
            }
            file.write({reinterpret_cast<const std::uint8_t*>(data), length});
            return true;
        });
        if (too_large) {
            throw Refusal{413, "The upload is larger than " + std::to_string(STUDIO_UPLOAD_LIMIT >> 20) + " MiB"};
        }
        if (!whole) throw Refusal{400, "The upload ended before its last byte"};
        file.finish();
        file.take_name(false);
    } catch (const IoError& error) {
        throw Refusal{500, "Failed to keep the upload: " + std::string(error.description())};
    }
    const std::lock_guard lock(mutex_);
    const std::size_t index = uploads_made_++;
    uploads_[index] = {upload_folder_->path_of(stored), upload_folder_->path_of(stored)};
    while (uploads_.size() > UPLOADS_KEPT) {
        const auto oldest = uploads_.begin();
        if (cache_ && cache_->key.starts_with(oldest->second.path + "\n")) cache_.reset();
        upload_folder_->remove_file(oldest->second.path.substr(upload_folder_->path().size() + 1));
        uploads_.erase(oldest);
    }
    return "{\"upload\":" + std::to_string(index) + ",\"name\":" + json_string(name) + "}";
}

std::vector<std::uint8_t> Studio::pix_bytes(const Source& source, const quantara::ConvertOptions& options) {
    const CachedPicture& picture = cached(source, options);
    try {
        const quantara::FinalPicture final_picture = quantara::prepare_final_picture(*picture.upright, options);
        const quantara::IndexBuffer indices = quantara::quantize_final_picture(final_picture, options);
        return quantara::encode_pix4(final_picture.picture.width, final_picture.picture.height, indices);
    } catch (const Failure& failure) {
        throw Refusal{422, failure.what()};
    }
}

// The .pix file of a conversion, for the page to hand to the browser as a download.
std::string Studio::pix_download(const httplib::Request& request) {
    const std::lock_guard lock(mutex_);
    const Source source = source_of(request);
    const std::vector<std::uint8_t> bytes =
        pix_bytes(source, parse_arguments(source, "studio.pix", arguments_of(request)));
    return {bytes.begin(), bytes.end()};
}

std::string Studio::save_json(const httplib::Request& request) {
    const std::lock_guard lock(mutex_);
    const Source source = source_of(request);
    const std::string name = request.get_param_value("output");
    if (!is_output_name(name)) {
        throw Refusal{400, "The output must be a plain file name ending in .pix, not " + display_name(name)};
    }
    const std::vector<std::string> arguments = arguments_of(request);
    const std::string output_shown = joined(out_shown_, name);
    const quantara::ConvertOptions options = parse_arguments(source, output_shown, arguments);
    // The command shown must be, word for word, the line converted.
    const std::string command = quantara_command(source.shown, output_shown, arguments);
    std::vector<std::string> line = {"quantara", source.shown, output_shown};
    line.insert(line.end(), arguments.begin(), arguments.end());
    if (shell_words_of(command) != line) throw Refusal{500, "The command line would not be read as converted"};

    std::optional<unsigned> permissions;
    std::optional<TargetDirectory> out;
    try {
        out.emplace(open_output_directory(out_shown_));
        if (const auto entry = out->entry(name)) {
            if (entry->kind != EntryKind::RegularFile) {
                throw Refusal{403, "Will not write over '" + display_name(name) + "': it is not a regular file"};
            }
            const auto input = status_following_links(source.path);
            if (input && input->identity == entry->identity) {
                throw Refusal{403, "Will not write over '" + display_name(name) + "': it is the picture itself"};
            }
            if (request.get_param_value("confirm") != "1") {
                const std::vector<std::uint8_t> head =
                    read_file_head(joined(out_shown_.empty() ? "." : out_shown_, name), quantara::PIX4_MAGIC.size());
                if (!std::equal(head.begin(), head.end(), quantara::PIX4_MAGIC.begin(), quantara::PIX4_MAGIC.end())) {
                    throw Refusal{409, "'" + display_name(name) + "' exists and is not a .pix picture"};
                }
            }
            permissions = entry->permissions;
        }
    } catch (const IoError& error) {
        throw Refusal{500, "Failed to create '" + display_name(output_shown) + "': " + error.description()};
    }

    const std::vector<std::uint8_t> bytes = pix_bytes(source, options);
    try {
        PendingFile file = PendingFile::create(*out, name, permissions);
        file.write(bytes);
        file.finish();
        file.take_name(true);
    } catch (const IoError& error) {
        throw Refusal{500, "Failed to write '" + display_name(output_shown) + "': " + error.description()};
    }
    return "{\"saved\":" + json_string(output_shown) + ",\"bytes\":" + std::to_string(bytes.size()) +
           ",\"command\":" + json_string(command) + "}";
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
    // Made first, before any thread: a stop request from here on is held until the upload folder
    // is removed, whenever it comes.
    StopSignals stop_signals;
    Studio studio(command);
    httplib::Server server;
    server.set_payload_max_length(STUDIO_UPLOAD_LIMIT);
    // The port is this server's alone: a second studio on it fails instead of sharing it.
    server.set_socket_options([](socket_t socket) {
        make_listening_socket_exclusive(static_cast<SocketNumber>(socket));
    });
    // A thread for each of many connections, and a short wait for each part of a request, so
    // that a few slow or idle clients cannot hold every thread.
    server.new_task_queue = [] { return new httplib::ThreadPool(STUDIO_CONNECTION_THREADS); };
    server.set_read_timeout(2, 0);
    server.set_keep_alive_timeout(2);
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
        std::string message;
        switch (response.status) {
            case 400: message = "The request is malformed"; break;
            case 404: message = "Not found"; break;
            case 413: message = "The upload is larger than " + std::to_string(STUDIO_UPLOAD_LIMIT >> 20) + " MiB"; break;
            case 414: message = "The request's address is too long"; break;
            case 431: message = "The request's headers are too long"; break;
            default: message = "The request failed with status " + std::to_string(response.status); break;
        }
        response.set_content(message, "text/plain; charset=utf-8");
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
    server.Get("/api/pix", [&](const httplib::Request& request, httplib::Response& response) {
        answer(response, "application/octet-stream", [&] { return studio.pix_download(request); });
        const std::string name = request.get_param_value("output");
        if (response.status == 200 && is_output_name(name) && name.find('"') == std::string::npos) {
            response.set_header("Content-Disposition", "attachment; filename=\"" + name + "\"");
        }
    });
    server.Post("/api/upload", [&](const httplib::Request& request, httplib::Response& response,
                                   const httplib::ContentReader& reader) {
        answer(response, JSON_TYPE, [&] { return studio.upload(request, reader); });
    });
    server.Post("/api/save", [&](const httplib::Request& request, httplib::Response& response) {
        answer(response, JSON_TYPE, [&] { return studio.save_json(request); });
    });

    bool bound = false;
    if (port == 0) {
        const int any = server.bind_to_any_port("127.0.0.1");
        bound = any > 0;
        port = static_cast<std::uint16_t>(any > 0 ? any : 0);
    } else {
        bound = server.bind_to_port("127.0.0.1", port);
    }
    if (!bound) {
        throw Failure("Failed to listen on 127.0.0.1:" + std::to_string(command.port) + ": " + last_socket_error(),
                      FATAL_STATUS);
    }
    // A stop request stops the server; one that comes before it listens is repeated until it has
    // stopped.
    std::atomic<bool> listening_ended = false;
    std::thread waiter([&] {
        if (!stop_signals.wait()) return;
        while (!listening_ended) {
            server.stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    print_out("Studio: open http://127.0.0.1:" + std::to_string(port) + "/?token=" + studio.token() +
              " (Ctrl+C ends it)");
    server.listen_after_bind();
    listening_ended = true;
    stop_signals.wake();
    waiter.join();
    return 0;
}

}  // namespace tolvane::tool
