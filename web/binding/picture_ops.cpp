// The picture page's requests: the boot picture as the window's page shows it (decoded, or
// as the receiver's TV shows it), its figures and the two settings; the picture's export
// and the import of a BMP, JPEG or PNG file, decoded and fitted by the core.
#include <algorithm>
#include <string>

#include "common/bmp.h"
#include "common/file_io.h"
#include "common/file_name.h"
#include "common/limits.h"
#include "edit/front_texts.h"
#include "picture/picture_module.h"
#include "picture/picture_quality.h"
#include "picture/picture_size_advice.h"
#include "picture/tv_preview.h"
#include "session.h"

namespace zelmor::web {
namespace {

// The picture as the page draws it: its pixels as RGBA bytes in the output, its size in
// the answer.
void GivePicture(Session& s, Json& answer, const PictureBitmap& picture) {
    s.output.resize(static_cast<std::size_t>(picture.width) * picture.height * 4);
    for (std::size_t i = 0, j = 0; i < picture.pixels.size(); i += 3, j += 4) {
        s.output[j] = picture.pixels[i];
        s.output[j + 1] = picture.pixels[i + 1];
        s.output[j + 2] = picture.pixels[i + 2];
        s.output[j + 3] = 0xFF;
    }
    answer["picture"] = {{"width", picture.width}, {"height", picture.height}};
}

// What the page shows: the picked file of the last import, else the picture the bytes
// hold, decoded at the decoder's width (what the export writes).
PictureBitmap ShownPicture(const ImageDocument& d, PictureInfo& info) {
    if (const PictureBitmap* imported = d.ImportedPicture()) return *imported;
    return info.decoded ? std::move(info.decodedPicture) : PictureBitmap();
}

// The status line's second panel for the picture the bytes hold.
std::string PictureLine(const ImageDocument& d, const PictureInfo& info) {
    const PictureModule& picture = info.module;
    if (info.decoded || d.ImportedPicture())
        return PictureShownText(picture.pictureWidth, picture.pictureHeight, picture.pictureSize);
    if (!info.decoderUnavailable.empty()) return PictureUndecodableText(info.decoderUnavailable);
    return NoPictureShownText(picture.pictureSize);
}

Json Choices() {
    Json modes = Json::array();
    for (const char* mode : kPictureModeNames) modes.push_back(mode);
    Json dwells = Json::array();
    for (int n = 0; n <= kLongestDwellSeconds; ++n) dwells.push_back(DwellText(n));
    return {{"modes", std::move(modes)}, {"dwells", std::move(dwells)}};
}

// The page filled from the bytes as they are now. With `tv`, the picture as the TV shows it
// (4:3 with the safe frames) and its note in the status line; turning the TV view off takes
// its note away again. `line` sets the status line's panel from the picture.
Json PictureAnswer(Session& s, Json answer, bool tv, bool line) {
    const ImageDocument& d = s.document;
    auto info = ReadPictureInfo(d.Bytes(), d.Table(), true);
    answer["choices"] = Choices();
    const auto& settings = d.Settings();
    answer["settings"] = settings ? Json{{"mode", settings->mode}, {"dwell", settings->dwell}} : Json();
    if (!info) {
        answer["sizeLabel"] = PictureSizeLabel(0, 0);
        answer["roomLabel"] = PictureRoomLabel(-1);
        answer["hasPicture"] = false;
        if (s.document.IsOpen()) answer["view"] = View(s);
        return answer;
    }
    answer["hasPicture"] = true;
    answer["sizeLabel"] = PictureSizeLabel(info->module.pictureWidth, info->module.pictureHeight);
    answer["roomLabel"] = PictureRoomLabel(info->maxPictureSpace);
    answer["proposed"] = {{"width", info->proposed.width}, {"height", info->proposed.height}};
    if (!info->decoderUnavailable.empty()) answer["undecodable"] = PictureUndecodableText(info->decoderUnavailable, "\n");
    if (line) s.pictureStatus = PictureLine(d, *info);
    if (tv && info->decoded) {
        const TvPreview preview = DrawTvPreview(info->picture, true);
        s.tvNote = preview.display.system != TvSystem::None ? preview.note
                                                             : SquarePixelsText(info->picture.width, info->picture.height);
        s.pictureStatus = s.tvNote;
        answer["tv"] = true;
        answer["tvNote"] = preview.note;
        GivePicture(s, answer, preview.picture);
    } else {
        if (!s.tvNote.empty() && s.pictureStatus == s.tvNote) s.pictureStatus.clear();
        s.tvNote.clear();
        GivePicture(s, answer, ShownPicture(d, *info));
    }
    answer["view"] = View(s);
    return answer;
}

Json Ok() { return Json{{"ok", true}}; }

PictureDimensions RequestedSize(const Request& request) {
    return {SizeFieldNumber(request.value("width", "")), SizeFieldNumber(request.value("height", ""))};
}

// Before a file is asked for: the size past the advised one asked about (unless the user
// said to go on), a damaged chain refused saying why, and then the file's size.
Json CheckPictureImport(Session& s, const Request& request) {
    const ImageDocument& d = s.document;
    // Without a picture module the window asks for no file and says nothing.
    if (!d.Table().Picture()) return Json{{"ok", false}, {"view", View(s)}};
    const PictureDimensions size = RequestedSize(request);
    if (ExceedsAdvisedPictureSize(size) && !Flag(request, "largeConfirmed")) {
        Json answer = RefusedWithView(s, LargePictureQuestion(PictureSizeText(size), AdvisedPictureSizeText()));
        answer["question"] = {{"yes", kImportAnyway}};
        return answer;
    }
    if (const Status importable = CheckPictureImportable(d.Table()); !importable)
        return RefusedWithView(s, importable.error().message);
    if (const auto bytes = Integer(request, "size")) {
        const auto fits = CheckInputSize(FileNamePart(request.value("name", "")), static_cast<std::uint64_t>(std::max<std::int64_t>(*bytes, 0)),
                                         kMaxPictureFileBytes, kPictureLimitName);
        if (!fits) return RefusedWithView(s, fits.error().message);
    }
    return Done(s);
}

Json ImportPicture(Session& s, const Request& request, const std::vector<std::uint8_t>& file) {
    const std::int64_t started = NowMs();
    const auto fits = CheckInputSize(FileNamePart(request.value("name", "")), file.size(), kMaxPictureFileBytes, kPictureLimitName);
    if (!fits) {
        s.pictureStatus = PictureNotReplacedText(NowMs() - started);
        return RefusedWithView(s, fits.error().message);
    }
    const auto outcome = s.document.ImportPicture(file, RequestedSize(request), kPictureImportLabel);
    const std::int64_t took = NowMs() - started;
    Json answer = Ok();
    if (!outcome) {
        answer["ok"] = false;
        answer["message"] = outcome.error().message;
    } else if (outcome->replaced && outcome->fit.qualityKnown) {
        answer["quality"] = QualityText(outcome->fit.rgbPsnr, outcome->fit.bytes, outcome->budget);
    }
    const bool replaced = outcome && outcome->replaced;
    answer = PictureAnswer(s, std::move(answer), false, replaced);
    s.pictureStatus = replaced ? PictureReplacedText(took) : PictureNotReplacedText(took);
    answer["view"] = View(s);
    return answer;
}

Json ExportPicture(Session& s) {
    auto info = ReadPictureInfo(s.document.Bytes(), s.document.Table(), true);
    const PictureBitmap shown = info ? ShownPicture(s.document, *info) : PictureBitmap();
    if (shown.pixels.empty()) return RefusedWithView(s, kNoPictureToExportText);
    Json answer = Done(s);
    answer["fileName"] = kExportedPictureName;
    s.output = EncodeBmp(shown);
    return answer;
}

// A settings choice: an edit the save stores (-1 stores 0xFF).
Json SelectSettings(Session& s, const Request& request) {
    const auto mode = Integer(request, "mode");
    const auto dwell = Integer(request, "dwell");
    if (!mode || !dwell || *mode < -1 || *mode > 255 || *dwell < -1 || *dwell > 255) return RefusedWithView(s, "无效的请求");
    if (const Status selected =
            s.document.SelectSettings({static_cast<int>(*mode), static_cast<int>(*dwell)}, kSettingsLabel);
        !selected)
        return RefusedWithView(s, selected.error().message);
    return Done(s);
}

}  // namespace

std::optional<Json> AnswerPictureOp(Session& s, const std::string& op, const Request& request,
                                    std::vector<std::uint8_t>& input) {
    if (op == "picture") return PictureAnswer(s, Ok(), Flag(request, "tv"), Flag(request, "line"));
    if (op == "checkPicture") return CheckPictureImport(s, request);
    if (op == "importPicture") return ImportPicture(s, request, input);
    if (op == "exportPicture") return ExportPicture(s);
    if (op == "settings") return SelectSettings(s, request);
    return std::nullopt;
}

}  // namespace zelmor::web
