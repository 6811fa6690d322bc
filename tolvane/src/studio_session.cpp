/*
 * Answers the page's requests for its files, the picture list, source views, conversions,
 * downloads, saves and uploads, and throws a Refusal when a request cannot be met. A conversion
 * goes from the request to its source, an upload or a listed picture, then through quantara's own
 * command-line parser to options, to the cached picture, and on to the final picture and its
 * indices. One mutex covers the cache and the upload table; the private helpers that touch them
 * expect their caller to hold it. Receiving an upload's body and drawing a source view run outside
 * it.
 */
#include "studio_session.hpp"

#include <map>
#include <optional>

#include "build_plan.hpp"
#include "conversion_answer.hpp"
#include "directory.hpp"
#include "embedded_files.hpp"
#include "failure.hpp"
#include "json_writer.hpp"
#include "pak_reader.hpp"
#include "paths.hpp"
#include "pix4_format.hpp"
#include "pix4_writer.hpp"
#include "safe_output.hpp"
#include "shell_words.hpp"
#include "source_view.hpp"
#include "studio_access.hpp"
#include "studio_names.hpp"
#include "studio_refusal.hpp"
#include "text.hpp"
#include "wording.hpp"

#include "quantara/command_line.hpp"

namespace tolvane::tool {
namespace {

// The largest number of option arguments a request may carry.
constexpr std::size_t MOST_ARGUMENTS = 64;

// The output directory, opened anew for every save by its path: made again, or renamed, it is
// the directory of that path that is written to.
TargetDirectory open_output_directory(const std::string& out) {
    // An empty directory stands for the current one, which has to be named "." to be created and
    // opened.
    const std::string path = out.empty() ? "." : out;
    create_directories(path);
    return TargetDirectory::open(path);
}

// `out` once its directory is made. Throws tolvane::Failure.
std::string made_output_directory(const std::string& out) {
    try {
        // The opened directory is dropped at once: the call shows at start, and not at the first
        // save, whether the place can be made and opened.
        open_output_directory(out);
    } catch (const IoError& error) {
        throw Failure("Failed to create directory '" + display_name(out.empty() ? "." : out) +
                          "': " + error.description(),
                      FATAL_STATUS);
    }
    return out;
}

// quantara's option arguments, sent as a0, a1, … in order: numbered keys keep their order and equal
// values apart.
std::vector<std::string> arguments_of(const StudioRequest& request) {
    // Without this check a stray arg could pass in silence, because the count at the end leaves
    // room for parameters that are not arguments.
    if (request.has_param("arg")) throw Refusal{400, "The arguments are sent as a0, a1, …, not as arg"};
    std::vector<std::string> arguments;
    for (;;) {
        std::string key(1, 'a');
        key.append(std::to_string(arguments.size()));
        // The first missing number ends the list: a0, a1, a3 gives two arguments, and a3 then
        // counts among the other parameters.
        if (!request.has_param(key)) break;
        // Tested once a further key is known to exist, so exactly 64 arguments pass and a64 is
        // refused.
        if (arguments.size() == MOST_ARGUMENTS) {
            throw Refusal{400, "More than " + std::to_string(MOST_ARGUMENTS) + " arguments"};
        }
        arguments.push_back(request.get_param_value(key));
    }
    // Eight pairs besides the arguments are let through, for the token, the picture and the like:
    // with 3 arguments, 11 pairs pass and 12 are refused. A repeated key counts each time, though
    // its first value is the one read.
    if (request.params.size() > arguments.size() + 8) throw Refusal{400, "The request has unknown parameters"};
    return arguments;
}

// The indices of a conversion. Throws Refusal 422 with the conversion's message.
quantara::IndexBuffer quantized(const quantara::FinalPicture& final_picture, const quantara::ConvertOptions& options) {
    // The route handlers turn a Refusal into an answer but do not catch Failure, so it is
    // translated here.
    try {
        return quantara::quantize_final_picture(final_picture, options);
    } catch (const Failure& failure) {
        throw Refusal{422, failure.what()};
    }
}

}  // namespace

// Members are built in the order the class declares them, not the order written here: project_
// reads sources_ and out_shown_, so both must stay declared before it.
StudioSession::StudioSession(const StudioCommand& command)
    : token_(random_token()),
      out_shown_(made_output_directory(command.out)),
      sources_(command.source),
      project_(project_place(sources_.folder(), out_shown_)) {}

std::string StudioSession::page_file(std::string_view name) const {
    for (const EmbeddedFile& file : embedded_files()) {
        if (file.name != name) continue;
        std::string text(file.bytes);
        // The page's own references carry the token, so that every request shows it.
        for (std::size_t at = 0; (at = text.find("@TOKEN@", at)) != std::string::npos; at += token_.size()) {
            // 7 is the length of @TOKEN@. The search goes on behind the inserted token: a marker
            // at 10 replaced by a 20-character token continues at 30.
            text.replace(at, 7, token_);
        }
        return text;
    }
    // A name that is not embedded gives an empty text, not a refusal.
    return {};
}

// Runs without the mutex, as it uses the sources and the project's place but neither the cache nor
// the uploads.
std::string StudioSession::list_json() const {
    JsonWriter json;
    json.begin_object().key("pictures").begin_array();
    std::vector<std::string> not_utf8;
    const std::vector<std::string> names = sources_.names(not_utf8);
    for (const std::string& name : names) json.string(name);
    json.end_array();
    json.key("not_utf8").begin_array();
    for (const std::string& name : not_utf8) json.string(name);
    json.end_array();
    json.key("single").boolean(sources_.single());
    json.key("upload_limit").number(STUDIO_UPLOAD_LIMIT);
    json.key("project").begin_object().key("file").string(display_name(project_.file));
    try {
        // The project file is read anew for each listing. Without one, exists is false and nothing
        // follows; with one but no usable output place, a problem is given; otherwise the lines
        // are.
        const std::optional<std::string> text = read_project_text(project_);
        json.key("exists").boolean(text.has_value());
        if (text && !project_.out) json.key("problem").string(unreachable_out(project_));
        if (text && project_.out) {
            const std::map<std::string, PictureLine> lines = picture_lines(*text, *project_.out);
            json.key("lines").begin_object();
            for (const std::string& name : names) {
                // The lookup uses the path key of the name's last part, while the JSON keeps the
                // listed name whole. A picture without a line is left out.
                const auto line = lines.find(path_key(split_final_component(name).name));
                if (line == lines.end()) continue;
                json.key(name);
                write_picture_line(json, line->second);
            }
            json.end_object();
        }
    } catch (const Refusal& refusal) {
        json.key("exists").boolean(true).key("problem").string(refusal.message);
    }
    json.end_object();
    json.end_object();
    return json.text();
}

// Call with the mutex held, and use the reference no longer than that, since another request may
// change the cache afterwards.
CachedPicture& StudioSession::picture_of(const Source& source, const quantara::ConvertOptions& options) {
    try {
        return cache_.picture(source.path, options);
    } catch (Refusal& refusal) {
        // An upload's messages name the file it came with, not where the studio keeps it.
        if (source.named.empty()) throw;
        // The path stands in messages as it is, or quoted as quote_bytes quotes it (its
        // backslashes doubled on Windows).
        const auto replace_all = [&](const std::string& from, const std::string& to) {
            // Goes on after the inserted text, so that a name which itself contains the path is
            // not replaced again without end.
            for (std::size_t at = 0; (at = refusal.message.find(from, at)) != std::string::npos; at += to.size()) {
                refusal.message.replace(at, from.size(), to);
            }
        };
        // The quoted form goes first: replacing the plain path could also hit it inside the quoted
        // one, which would then no longer be found.
        replace_all(quote_bytes(source.path), quote_bytes(source.named));
        replace_all(source.path, display_name(source.named));
        // The refusal was caught by reference and changed in place, so this passes on the new
        // message with the old status.
        throw;
    }
}

Source StudioSession::source_of(const StudioRequest& request) const {
    // An upload wins when a request names both. Looking it up reads the upload table, which is why
    // callers hold the mutex.
    if (request.has_param("upload")) {
        return uploads_.source_of(request.get_param_value("upload"));
    }
    return sources_.find(request.get_param_value("picture"));
}

quantara::ConvertOptions StudioSession::parse_arguments(const Source& source, const std::string& output,
                                                        const std::vector<std::string>& arguments) const {
    // Laid out as a full command line, with program, picture and output before the page's
    // arguments, so that quantara's parser applies its own rules to them.
    std::vector<std::string> line = {"quantara", source.path, output};
    line.insert(line.end(), arguments.begin(), arguments.end());
    std::optional<quantara::ConvertOptions> options;
    try {
        options = quantara::parse_command_line(line);
    } catch (const quantara::UsageError& error) {
        throw Refusal{400, error.what()};
    }
    if (!options) throw Refusal{400, "The picture and the output are missing"};
    if (!is_studio_target(*options)) {
        throw Refusal{400, "The studio converts to targets of 1 to " + std::to_string(STUDIO_MAX_TARGET) +
                               " pixels each way, not " + size_text(options->target_w, options->target_h)};
    }
    return *options;
}

std::string StudioSession::source_png(const StudioRequest& request) {
    quantara::Picture stored;
    std::uint8_t turn = quantara::ORIENT_AS_STORED;
    std::uint64_t version = 0;
    {
        // Held just long enough to find the picture and take what the view needs into locals; the
        // reference into the cache is not used after this block.
        const std::lock_guard lock(mutex_);
        const Source source = source_of(request);
        // Read from quantara's arguments, as a conversion reads them, so that both use one picture.
        const CachedPicture& picture =
            picture_of(source, parse_arguments(source, "studio.pix", arguments_of(request)));
        if (!picture.view_png.empty()) return picture.view_png;
        stored = picture.picture.stored();
        turn = picture.turn;
        version = picture.version;
    }
    // Made when first asked for, after the first result, and without holding up the conversions.
    std::string png = source_view_png(stored, turn);
    const std::lock_guard lock(mutex_);
    // The cache may have changed while the mutex was free, so the view is handed over by version
    // and not through the earlier reference. Two requests may both have drawn it meanwhile.
    cache_.keep_view(version, png);
    return png;
}

std::string StudioSession::convert_answer(const StudioRequest& request) {
    // Held to the end, because the picture is a reference into the cache and is used until the
    // answer is built.
    const std::lock_guard lock(mutex_);
    const Source source = source_of(request);
    const std::vector<std::string> arguments = arguments_of(request);
    const quantara::ConvertOptions options = parse_arguments(source, "studio.pix", arguments);
    CachedPicture& picture = picture_of(source, options);
    const quantara::FinalPicture final = final_picture(picture, options);
    return conversion_answer(picture, final, quantized(final, options), arguments);
}

// From the picture, measures and scaled picture that the page's last change left in the cache.
std::vector<std::uint8_t> StudioSession::pix_bytes(const Source& source, const quantara::ConvertOptions& options) {
    // The caller holds the mutex, as both the picture and its scaled form come from the cache.
    const quantara::FinalPicture final = final_picture(picture_of(source, options), options);
    return quantara::encode_pix4(final.width, final.height, quantized(final, options));
}

std::string StudioSession::pix_download(const StudioRequest& request) {
    const std::lock_guard lock(mutex_);
    const Source source = source_of(request);
    const std::vector<std::uint8_t> bytes =
        pix_bytes(source, parse_arguments(source, "studio.pix", arguments_of(request)));
    return {bytes.begin(), bytes.end()};
}

// Name, arguments, command, target and project plan are checked first, then the conversion runs,
// then the .pix file is written, and last the project file. The mutex is held throughout, so two
// saves cannot interleave.
std::string StudioSession::save_json(const StudioRequest& request) {
    const std::lock_guard lock(mutex_);
    const Source source = source_of(request);
    const std::string name = request.get_param_value("output");
    if (!is_output_name(name)) {
        throw Refusal{400, "The output must be a plain file name ending in .pix, not " + shown_name(name)};
    }
    if (const auto problem = new_name_problem(name)) {
        throw Refusal{400, "Cannot save '" + display_name(name) + "': " + *problem};
    }
    const std::vector<std::string> arguments = arguments_of(request);
    const std::string output_shown = joined_path(out_shown_, name);
    const quantara::ConvertOptions options = parse_arguments(source, output_shown, arguments);
    // The command shown must be, word for word, the line converted.
    const SystemShell& shell = system_shell();
    std::vector<std::string> line = {"quantara" + shell.program_suffix, source.shown, output_shown};
    line.insert(line.end(), arguments.begin(), arguments.end());
    const std::string command = shell_line(line, shell.quote);
    // The quoting is checked by reading the command back: an argument with a space has to return
    // as one word, not two, or nothing is saved.
    if (shell.read(command) != line) throw Refusal{500, "The command line would not be read as converted"};

    std::optional<unsigned> permissions;
    // Declared outside the try because the write further down needs it. Keeping it open makes the
    // check and the write concern the same directory, even if its path is renamed between them.
    std::optional<TargetDirectory> out;
    try {
        out.emplace(open_output_directory(out_shown_));
        if (const auto entry = out->entry(name)) {
            // A link in the output's place is not followed: it is not a regular file.
            const std::string over = "Will not write over '" + display_name(name) + "': ";
            // No refusal means the entry may be replaced. Other content is the one case answered
            // 409, which sets it apart from the 403 cases.
            if (const auto refusal = replace_refusal(entry->kind, entry->identity, output_shown,
                                                     status_following_links(source.path), quantara::PIX4_MAGIC,
                                                     request.get_param_value("confirm") == "1")) {
                switch (*refusal) {
                    case ReplaceRefusal::IsTheInput: throw Refusal{403, over + "it is the picture itself"};
                    case ReplaceRefusal::IsAStandardStream:
                        throw Refusal{403, over + "standard output or standard error goes to it"};
                    case ReplaceRefusal::IsADirectory:
                    case ReplaceRefusal::NotARegularFile: throw Refusal{403, over + "it is not a regular file"};
                    case ReplaceRefusal::OtherContent:
                        throw Refusal{409, "'" + display_name(name) + "' exists and is not a .pix picture"};
                }
            }
            // A replaced file hands its permissions on to the new one; for a new name they stay
            // unset.
            permissions = entry->permissions;
        }
    } catch (const IoError& error) {
        throw Refusal{500, "Failed to create '" + display_name(output_shown) + "': " + error.description()};
    }

    // An upload has no place in the project: only the pictures of its folder have lines.
    std::optional<ProjectSave> project;
    if (!request.has_param("upload")) {
        // Planned before the conversion and the write, so that a refusal here comes while no new
        // .pix file exists.
        project = plan_project_save(project_, split_final_component(source.path).name, name, arguments,
                                    request.get_param_value("project") == "start");
    }

    const std::vector<std::uint8_t> bytes = pix_bytes(source, options);
    try {
        // The bytes are complete before the file is created, so a failed conversion leaves an
        // earlier file as it was. The name is taken last, once everything is written and finished.
        PendingFile file = PendingFile::create(*out, name, permissions);
        file.write(bytes);
        file.finish();
        file.take_name(true);
    } catch (const IoError& error) {
        throw Refusal{500, "Failed to write '" + display_name(output_shown) + "': " + error.description()};
    }
    if (project) {
        try {
            write_project_text(project_, project->edit.text, project->permissions, project->fresh);
        } catch (Refusal& refusal) {
            // The .pix file is already in place and stays there, so the message has to say both
            // things.
            refusal.message = "Saved " + output_shown + ", but: " + refusal.message;
            throw;
        }
    }
    JsonWriter json;
    json.begin_object().key("saved").string(output_shown).key("bytes").number(bytes.size());
    json.key("command").string(command);
    if (project) {
        json.key("project").begin_object().key("file").string(display_name(project_.file));
        json.key("line").number(project->edit.line);
        // A new project file is asked about first: its line is reported as started, whatever the
        // edit says about replacing.
        json.key("done").string(project->fresh ? "started" : project->edit.replaced ? "replaced" : "added");
        json.end_object();
    }
    json.end_object();
    return json.text();
}

std::string StudioSession::upload(const StudioRequest& request) {
    // The body is received before the mutex is taken, so a slow sender does not hold up
    // conversions.
    const std::string path = uploads_.receive(request);
    std::vector<std::string> removed;
    const std::lock_guard lock(mutex_);
    const std::size_t number = uploads_.take(path, request.get_param_value("name"), removed);
    // The files behind these paths are gone, so what the cache holds for them is dropped under the
    // same lock.
    for (const std::string& gone : removed) cache_.forget(gone);
    JsonWriter json;
    json.begin_object().key("upload").number(number).key("name").string(request.get_param_value("name"));
    json.end_object();
    return json.text();
}

}  // namespace tolvane::tool
