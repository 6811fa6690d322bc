// The studio's project: a Save writes the picture's line into the Tolvanefile and keeps every other
// byte; each picture's line is found and read into the page's controls; lines the studio cannot
// show are named and left alone; the output folder is named from the project's folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "json_writer.hpp"
#include "process_runner.hpp"
#include "studio_project.hpp"
#include "studio_refusal.hpp"

namespace {

using namespace tolvane::tool;

// The words a Save is asked to write, shared by most cases below. The picture and the output path
// together pick the line to replace; the size and options are what goes into it.
const std::vector<std::string> TITLE = {"quantara", "title.png", "pix/title.pix", "64", "48", "--brightness", "130"};

// Works on text alone: project_edit takes the old contents and gives back the new contents, the
// number of the picture's line and whether a line was replaced.
TEST(StudioProject, ASaveKeepsEveryOtherByteOfTheFile) {
    const struct {
        const char* what;
        // No value means that there is no project file yet, which is not the same as a file with
        // empty text.
        std::optional<std::string> text;
        std::string expected;
        std::size_t line;
        bool replaced;
    } cases[] = {
        {"a new file", std::nullopt, "quantara title.png pix/title.pix 64 48 --brightness 130\n", 1, false},
        {"replaced, its comment, blanks and line end kept",
         "# Pictures\r\n\r\n  quantara ./title.png pix/./title.pix 320 144 -d  # the title\r\nbundra pix game.pak\r\n",
         "# Pictures\r\n\r\n  quantara title.png pix/title.pix 64 48 --brightness 130  # the title\r\nbundra pix game.pak\r\n",
         3, true},
        {"replaced over two lines, the next line's number moved",
         "quantara title.png \\\n  pix/title.pix\nquantara logo.png pix/logo.pix\n",
         "quantara title.png pix/title.pix 64 48 --brightness 130\nquantara logo.png pix/logo.pix\n", 1, true},
        {"another output of the same picture: added",
         "quantara title.png pix/small.pix 32 16\n# end\n",
         "quantara title.png pix/small.pix 32 16\n# end\nquantara title.png pix/title.pix 64 48 --brightness 130\n", 3,
         false},
        {"added after a line end of the file's own style", "# a\r\nquantara logo.png pix/logo.pix",
         "# a\r\nquantara logo.png pix/logo.pix\r\nquantara title.png pix/title.pix 64 48 --brightness 130\r\n", 3, false},
        {"a line the shell refuses is kept as it is", "quantara $X pix/x.pix\n",
         "quantara $X pix/x.pix\nquantara title.png pix/title.pix 64 48 --brightness 130\n", 2, false},
    };
    for (const auto& c : cases) {
        const ProjectEdit edit = project_edit(c.text, TITLE, "Tolvanefile");
        EXPECT_EQ(edit.text, c.expected) << c.what;
        EXPECT_EQ(edit.line, c.line) << c.what;
        EXPECT_EQ(edit.replaced, c.replaced) << c.what;
        // Saved again with the same words, the file stays as it is.
        EXPECT_EQ(project_edit(edit.text, TITLE, "Tolvanefile").text, edit.text) << c.what;
    }
}

TEST(StudioProject, ALineTheStudioCannotWriteOrShowIsRefusedWithItsNumber) {
    const struct {
        std::string text;
        std::vector<std::string> words;
        std::string message;
    } cases[] = {
        {"# x\nquantara title.png pix/title.pix 64 48 --border 3\n", TITLE,
         "Not saved: line 2 of Tolvanefile, this picture's line, is one the studio cannot show (the studio has no "
         "control for --border without --fit): change or remove it in the file, then save again"},
        {"quantara title.png pix/title.pix 64 48 --crop 0,0,9,9 --gravity north\n", TITLE,
         "Not saved: line 1 of Tolvanefile, this picture's line, is one the studio cannot show (the studio has no "
         "control for --gravity together with --crop): change or remove it in the file, then save again"},
        {"quantara title.png pix/title.pix 5000 48\n", TITLE,
         "Not saved: line 1 of Tolvanefile, this picture's line, is one the studio cannot show (its target 5000x48 "
         "is outside the studio's 1 to 4096 pixels each way): change or remove it in the file, then save again"},
        {"quantara title.png pix/title.pix --gravity up\n", TITLE,
         "Not saved: line 1 of Tolvanefile, this picture's line, is one the studio cannot show (quantara refuses it: "
         "Invalid --gravity \"up\": give centre, north, south, east, west, northwest, northeast, southwest, southeast "
         "or attention): change or remove it in the file, then save again"},
        {"quantara logo.png pix/title.pix\n", TITLE, "Not saved: Tolvanefile:2: 'pix/title.pix' is written by line 1 already"},
        {"", {"quantara", "line\nbreak.png", "pix/a.pix", "8", "8"},
         "Not saved: Tolvanefile:1: the line would not be read back as the words converted"},
        {"bundra pix\\\n", TITLE, "Not saved: Tolvanefile:2: the line would not be read back as the words converted"},
    };
    for (const auto& c : cases) {
        // The exception is caught by hand because its status and message are both checked.
        try {
            project_edit(c.text, c.words, "Tolvanefile");
            // Reached only when nothing was thrown, so a case that is wrongly accepted fails the
            // test instead of passing unnoticed.
            ADD_FAILURE() << c.text << " was taken";
        } catch (const Refusal& refusal) {
            // Every case shares this status, HTTP's code for a request that is understood but
            // can't be carried out.
            EXPECT_EQ(refusal.status, 422);
            EXPECT_EQ(refusal.message, c.message) << c.text;
        }
    }
}

TEST(StudioProject, EachPictureStartsFromItsFirstLineIntoTheOutputFolder) {
    const std::string text =
        "quantara title.png elsewhere/title.pix 10 10\n"
        "quantara -d ./title.png pix/title.pix 64 48 --crop 1,2,30,40 --focus 0.25,0.5 -t white --threshold 20 "
        "--brightness 120.5 --gamma 0.8 --nearest --no-orient\n"
        "quantara title.png pix/again.pix\n"
        "quantara logo.png pix/logo.pix 320 144 --fit --border 3 --gravity attention --dither-mode ordered\n"
        "quantara bad.png pix/bad.pix 320 144 --border 3\n"
        "quantara sub/deep.png pix/deep.pix\n";
    const auto lines = picture_lines(text, "pix");
    std::vector<std::string> shown;
    for (const auto& [name, line] : lines) {
        // A new writer for each entry keeps every JSON text separate.
        JsonWriter json;
        write_picture_line(json, line);
        shown.push_back(name + " " + json.text());
    }
    // An entry has either a refusal or a full set of controls. Options missing from the line get
    // their defaults, so logo.png shows brightness 100 and gamma 1, and most values are strings
    // just as the controls hold them. "-d" reads as classic dithering, --focus turns on use-focus
    // and leaves gravity at centre, and the crop is added only when the line has one.
    const std::vector<std::string> expected = {
        "bad.png {\"line\":5,\"output\":\"bad.pix\",\"refusal\":\"the studio has no control for --border without --fit\"}",
        "logo.png {\"line\":4,\"output\":\"logo.pix\",\"controls\":{\"width\":\"320\",\"height\":\"144\",\"fit\":true,"
        "\"border\":\"3\",\"orient\":true,\"gravity\":\"attention\",\"use-focus\":false,\"focus-x\":\"0.5\","
        "\"focus-y\":\"0.5\",\"dither\":\"ordered\",\"scaling\":\"lanczos\",\"brightness\":\"100\",\"contrast\":\"100\","
        "\"saturation\":\"100\",\"gamma\":\"1\",\"key\":\"alpha\",\"threshold\":\"10\"}}",
        "title.png {\"line\":2,\"output\":\"title.pix\",\"controls\":{\"width\":\"64\",\"height\":\"48\",\"fit\":false,"
        "\"border\":\"0\",\"orient\":false,\"gravity\":\"centre\",\"use-focus\":true,\"focus-x\":\"0.25\","
        "\"focus-y\":\"0.5\",\"dither\":\"classic\",\"scaling\":\"nearest\",\"brightness\":\"120.5\",\"contrast\":\"100\","
        "\"saturation\":\"100\",\"gamma\":\"0.8\",\"key\":\"white\",\"threshold\":\"20\"},\"crop\":[1,2,30,40]}",
    };
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(picture_lines(text, "elsewhere").at("title.png").line, 1u);
}

TEST(StudioProject, TheOutputFolderIsNamedFromTheProjectsFolder) {
    namespace fs = std::filesystem;
    const tolvane::testing::ScratchDir scratch;
    // Creates the nested folders and a sibling of game, so that each path in the cases exists on
    // disk.
    for (const char* folder : {"game/pix/small", "other"}) fs::create_directories(scratch / folder);
    const struct {
        std::string out;
        std::string expected;
    } cases[] = {{"game", ""}, {"game/pix", "pix"}, {"game/pix/small", "pix/small"}, {"other", "../other"}};
    // The output is named relative to the project's folder, not to the working directory:
    // game/pix/small becomes pix/small, and a folder beside the project is reached through "..",
    // as ../other. The project file's path is the same whatever the output folder is.
    for (const auto& c : cases) {
        const ProjectPlace place = project_place((scratch / "game").string(), (scratch / c.out).string());
        EXPECT_EQ(place.out, c.expected) << c.out;
        EXPECT_EQ(place.file, (scratch / "game" / "Tolvanefile").string());
    }
    EXPECT_EQ(project_place("", "").file, "Tolvanefile");
    EXPECT_EQ(project_place("", "").out, "");
}

}  // namespace
