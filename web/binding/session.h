#pragma once
// The one session the page's worker holds (the image the page has open) and what every
// group of requests shares: the answer forms, the view of the open image, the reading of a
// request's fields. A request is {"op": NAME, ...}; an answer always has "ok" (false with
// "message" when the step was refused) and, once an image is open, "view": what the window
// would show now.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "edit/image_document.h"
#include "font/glyph_canvas.h"
#include "mod/document_mod.h"
#include "mod/mod_file.h"

namespace zelmor::web {

struct Session {
    ImageDocument document;
    int opens = 0;         // images opened: a page filled for one image is filled again for the next
    std::string fileName;  // the picked file's name: shown, and the save's name is made from it
    std::string status;    // the status line's first panel
    std::string pictureStatus;  // the status line's second panel (the picture page's line)
    std::string tvNote;         // the TV view's note while the page shows it
    std::shared_ptr<const FontFileBytes> fontFile;  // the desktop font the user picked; null: none yet
    std::string fontFileName;
    // A mod between its question and the user's answer: read and tried (to apply), or made
    // from the edits (to export, once the user has given its title and note).
    struct PendingMod {
        Mod mod;
        ModTrial trial;
        std::string fileName;
    };
    std::optional<PendingMod> modToApply, modToExport;
    std::vector<std::uint8_t> output;
    std::string answer;
};

using Request = nlohmann::json;

std::int64_t NowMs();

// What the window shows of the open image: its title, the name box, the grid, the status
// line, the revision (changes with every edit, undo and redo) and whether undo and redo
// have a step.
Json View(const Session& s);

Json Refused(std::string message);
// A refusal that keeps the view (the image stays open as it was).
Json RefusedWithView(const Session& s, std::string message);
Json Done(const Session& s, std::optional<std::string> message = std::nullopt);
// A question the user answers before the step is asked again with `flag` set.
Json Question(const Session& s, std::string text, const char* yes, const char* no);

// A module index from the request, within the open image's table.
std::optional<int> ModuleIndex(const Session& s, const Request& request);
bool Flag(const Request& request, const char* name);
std::optional<std::int64_t> Integer(const Request& request, const char* name);

// The generator's settings a request carries ("bars", "bold", "italic"), drawn with the picked
// font file (none picked: the drawing says so).
RasterSettings PageRaster(const Session& s, const Request& request);

// Each group answers the ops it knows and gives nothing for the others.
std::optional<Json> AnswerPictureOp(Session& s, const std::string& op, const Request& request,
                                    std::vector<std::uint8_t>& input);
std::optional<Json> AnswerFontOp(Session& s, const std::string& op, const Request& request,
                                 std::vector<std::uint8_t>& input);
std::optional<Json> AnswerTextOp(Session& s, const std::string& op, const Request& request,
                                 std::vector<std::uint8_t>& input);
std::optional<Json> AnswerModOp(Session& s, const std::string& op, const Request& request,
                                std::vector<std::uint8_t>& input);

}  // namespace zelmor::web
