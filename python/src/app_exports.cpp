// SPDX-License-Identifier: MIT
// What the package shares with the tarnel program through the application
// layer (app/, namespace tarnel_app): reading frame files, the analyze
// record, synthetic pairs, the pairing and rows of a batch, and the pair's
// picture.  The rules, refusals and field names are the application layer's;
// this file only moves values between it and Python.
#include <Python.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "app_values.h"
#include "batch/batch_input.h"
#include "batch/batch_runner.h"
#include "binding.h"
#include "common/errors.h"
#include "common/refusals.h"
#include "io/atomic_file.h"
#include "io/frame_io.h"
#include "measure/pair_analysis.h"
#include "measure/warnings.h"
#include "picture/picture_content.h"
#include "picture/render.h"
#include "report/record.h"
#include "report/report_fields.h"
#include "synth/synth.h"
#include "tarnel.h"

namespace tarnel_python {
namespace {

namespace app = tarnel_app;

[[noreturn]] void ThrowInputError(const std::exception& error) {
  PyErr_SetString(ResultType("InputError").ptr(), error.what());
  throw py::error_already_set();
}

// A single-precision field as the double of its shortest decimal text, the
// value a JSON reader gets from the program's output.
py::object ShortestSingle(float value) {
  const std::string text = app::FloatText(value);
  const double parsed = PyOS_string_to_double(text.c_str(), nullptr, nullptr);
  if (parsed == -1.0 && PyErr_Occurred()) throw py::error_already_set();
  return py::float_(parsed);
}

// A kind this file does not name: a list of texts when the record offers one.
template <typename Value>
py::object OtherKind(const Value& value) {
  if constexpr (requires { value.Texts(); }) {
    py::list texts;
    for (const std::string& text : value.Texts()) texts.append(py::str(text));
    return texts;
  } else if constexpr (requires { value.Strings(); }) {
    py::list texts;
    for (const std::string& text : value.Strings()) texts.append(py::str(text));
    return texts;
  } else {
    throw std::runtime_error("a record field of a kind the Python package does not know");
  }
}

py::object FieldToPython(const app::FieldValue& value) {
  using Kind = app::FieldValue::Kind;
  switch (value.kind()) {
    case Kind::null:
      return py::none();
    case Kind::flag:
      return py::bool_(value.Flag());
    case Kind::integer:
      return py::int_(value.Integer());
    case Kind::single:
      return ShortestSingle(value.Single());
    case Kind::real:
      return py::float_(value.Real());
    case Kind::text:
      return py::str(value.Text());
    case Kind::integers: {
      py::list list;
      for (const int32_t item : value.Integers()) list.append(item);
      return list;
    }
    case Kind::singles: {
      py::list list;
      for (const float item : value.Singles()) list.append(ShortestSingle(item));
      return list;
    }
    default:
      return OtherKind(value);
  }
}

py::dict RecordToDict(const app::Record& record) {
  py::dict fields;
  for (const auto& [name, value] : record.Fields()) fields[py::str(name)] = FieldToPython(value);
  return fields;
}

app::FrameSize SizeArg(py::handle object) {
  const auto [width, height] = PairArg(object, "size", "(width, height)");
  const std::string refusal = app::FrameSizeRefusal({width, height});
  if (!refusal.empty()) {
    ThrowValueError(app::Refusal(
        "size (" + std::to_string(width) + ", " + std::to_string(height) + ")", refusal));
  }
  return {width, height};
}

app::Point CentreArg(py::handle object) {
  const auto [x, y] = PairArg(object, "centre", "(x, y)");
  return {x, y};
}

int32_t ThresholdSetArg(int32_t set) {
  const std::string refusal = app::ThresholdSetRefusal(set);
  if (!refusal.empty()) {
    ThrowValueError(app::Refusal("threshold_set " + std::to_string(set), refusal));
  }
  return set;
}

bool IsPath(py::handle object) {
  return py::isinstance<py::str>(object) || py::isinstance<py::bytes>(object) ||
         py::hasattr(object, "__fspath__");
}

// A path is a path: any bytes the file system takes (line breaks included),
// but not NUL, which would end it early at the system call.
std::string PathArg(py::handle object, const std::string& what) {
  const auto path = py::module_::import("os").attr("fsdecode")(object).cast<std::string>();
  if (path.find('\0') != std::string::npos) ThrowValueError(what + " holds a NUL character");
  return path;
}

// The program's output writer for the package's files (atomic_file.h):
// one file as the program writes one, several all or none.
void WriteFilesPy(const py::sequence& files) {
  std::vector<app::PendingFile> pending;
  for (const py::handle file : files) {
    const auto pair = py::reinterpret_borrow<py::sequence>(file);
    if (py::len(pair) != 2 || !IsPath(pair[0]) || !py::isinstance<py::bytes>(pair[1])) {
      ThrowTypeError("each file must be (path, bytes)");
    }
    pending.push_back({PathArg(pair[0], "path"), pair[1].cast<std::string>()});
  }
  try {
    py::gil_scoped_release release;
    if (pending.size() == 1) {
      app::WriteFileAtomically(pending.front().path, pending.front().content);
    } else if (!pending.empty()) {
      app::WriteFilesAllOrNone(pending);
    }
  } catch (const app::RunFailure& error) {
    PyErr_SetString(PyExc_OSError, error.what());
    throw py::error_already_set();
  }
}

py::array_t<uint8_t> FrameToArray(app::Frame frame) {
  auto* pixels = new app::PixelBuffer(std::move(frame.pixels));
  py::capsule owner(pixels, [](void* data) { delete static_cast<app::PixelBuffer*>(data); });
  return py::array_t<uint8_t>(
      {static_cast<py::ssize_t>(frame.height), static_cast<py::ssize_t>(frame.width)},
      pixels->data(), owner);
}

void WarnOfReplacedCentre(app::Point requested, app::Point used) {
  const std::string message = app::CentreReplacedMessage(requested, used);
  if (message.empty()) return;
  if (PyErr_WarnEx(PyExc_UserWarning, message.c_str(), 1) != 0) throw py::error_already_set();
}

py::array_t<uint8_t> ReadFramePy(const py::object& path, const py::object& size) {
  if (path.is_none() || !IsPath(path)) ThrowTypeError("path must be a str or os.PathLike");
  const std::string name = PathArg(path, "path");
  const app::FrameSize rawSize = SizeArg(size);
  app::LoadedFrame loaded;
  try {
    py::gil_scoped_release release;
    loaded = app::LoadFrame(name, rawSize);
  } catch (const app::RunFailure& error) {
    ThrowInputError(error);
  }
  return FrameToArray(std::move(loaded.frame));
}

// A frame argument of analyze: a file (read by the program's rules) or an array.
struct PairInput {
  std::string name;  // the path, or "" for an array
  app::Frame frame;
};

PairInput PairInputArg(py::handle object, const char* what, app::FrameSize rawSize) {
  PairInput input;
  if (!object.is_none() && IsPath(object)) {
    input.name = PathArg(object, what);
    try {
      py::gil_scoped_release release;
      input.frame = app::LoadFrame(input.name, rawSize).frame;
    } catch (const app::RunFailure& error) {
      ThrowInputError(error);
    }
    return input;
  }
  const FrameView view = FrameArg(object, what);
  input.frame.width = view.width;
  input.frame.height = view.height;
  input.frame.pixels.assign(view.data,
                            view.data + std::size_t(view.width) * std::size_t(view.height));
  return input;
}

// min_fiq: None, or the level below which a pair is warned of (low_fiq).
app::WarningLimits WarningLimitsArg(const py::object& minFiq) {
  app::WarningLimits limits;
  if (minFiq.is_none()) return limits;
  if (py::isinstance<py::bool_>(minFiq) || !py::isinstance<py::int_>(minFiq)) {
    ThrowTypeError("min_fiq must be None or an integer");
  }
  const auto level = minFiq.cast<long long>();
  const std::string refusal = app::WholeNumberRefusal(level, 0, TARNEL_MAIN_FIQ_MAX);
  if (!refusal.empty()) ThrowValueError(app::Refusal("min_fiq " + std::to_string(level), refusal));
  limits.minFiq = static_cast<int32_t>(level);
  return limits;
}

py::object AnalyzePy(const py::object& reference, const py::object& probe,
                     const py::object& centreObject, int32_t thresholdSet, const py::object& size,
                     const py::object& minFiq) {
  const app::WarningLimits limits = WarningLimitsArg(minFiq);
  const app::Point centre = CentreArg(centreObject);
  const app::FrameSize rawSize = SizeArg(size);
  ThresholdSetArg(thresholdSet);
  const PairInput referenceInput = PairInputArg(reference, "reference", rawSize);
  const PairInput probeInput = PairInputArg(probe, "probe", rawSize);
  app::Record record;
  try {
    std::unique_ptr<app::MeasurementSession> session;
    {
      py::gil_scoped_release release;
      session = std::make_unique<app::MeasurementSession>(centre, app::kSensorFrameSize.width,
                                                          app::kSensorFrameSize.height);
    }
    WarnOfReplacedCentre(centre, session->Centre());
    py::gil_scoped_release release;
    app::StepTimer timer;
    const app::PairMeasurements pair =
        app::MeasureFramePair(*session, referenceInput.frame, probeInput.frame,
                              {referenceInput.name.empty() ? "reference" : referenceInput.name,
                               probeInput.name.empty() ? "probe" : probeInput.name},
                              thresholdSet, timer, limits);
    record = app::AnalyzeRecord({referenceInput.name, probeInput.name}, pair);
  } catch (const app::RunFailure& error) {
    ThrowInputError(error);
  }
  return ResultType("AnalyzeRecord")(RecordToDict(record));
}

// The picture `tarnel render PROBE --reference REFERENCE` draws, as PNG
// bytes, drawn by the package's own copy of the drawing module (beside the
// extension).  The pairs are measured in parallel, drawn one at a time.
py::bytes PairPicturePy(const py::object& reference, const py::object& probe,
                        const py::object& centreObject, int32_t thresholdSet,
                        const py::object& size) {
  if (reference.is_none() || !IsPath(reference) || probe.is_none() || !IsPath(probe)) {
    ThrowTypeError("reference and probe must be a str or os.PathLike");
  }
  const app::FrameSize rawSize = SizeArg(size);
  const app::Point centre = CentreArg(centreObject);
  ThresholdSetArg(thresholdSet);
  const app::PairFiles files{PathArg(reference, "reference"), PathArg(probe, "probe")};
  static std::once_flag located;
  std::call_once(located, [] {
    const auto folder = py::module_::import("os.path").attr("dirname")(
        py::module_::import("tarnel._tarnel").attr("__file__"));
    app::UseDrawingModule(folder.cast<std::string>() + "/tarnel-drawing.so");
  });
  static std::mutex drawing;
  std::string png;
  try {
    py::gil_scoped_release release;
    app::MeasurementSession session(centre, app::kSensorFrameSize.width,
                                    app::kSensorFrameSize.height);
    app::StepTimer timer;
    const app::PairResult result =
        app::AnalyzePairFiles(session, files, rawSize, thresholdSet, timer);
    const std::lock_guard<std::mutex> lock(drawing);
    png = app::EncodePicture(result.probe, app::PairPicture(files.probe, result.measurements));
  } catch (const app::PictureError& error) {
    throw std::runtime_error(error.what());
  } catch (const app::RunFailure& error) {
    ThrowInputError(error);
  }
  return py::bytes(png);
}

// A whole number in low ... high, refused as the program refuses it.
int64_t WholeNumberArg(const py::handle object, const std::string& name, int64_t low,
                       int64_t high) {
  if (py::isinstance<py::bool_>(object) || !py::isinstance<py::int_>(object)) {
    ThrowTypeError(name + " must be an int");
  }
  int overflow = 0;
  const long long value = PyLong_AsLongLongAndOverflow(object.ptr(), &overflow);
  if (overflow != 0 || !app::WholeNumberRefusal(value, low, high).empty()) {
    ThrowValueError(app::Refusal(name + " " + py::str(object).cast<std::string>(),
                                 app::WholeNumberRefusal(overflow > 0 ? high + 1 : low - 1, low,
                                                         high)));
  }
  return value;
}

py::tuple SynthPairPy(const std::string& kind, const py::object& seedObject,
                      const py::object& centreObject,
                      const py::object& size, const py::object& species, bool typical) {
  if (kind != "live" && kind != "fake") ThrowValueError("kind '" + kind + "' must be live or fake");
  app::SynthRequest request;
  request.kind = kind == "live" ? app::SynthKind::live : app::SynthKind::fake;
  request.seed = static_cast<uint64_t>(WholeNumberArg(seedObject, "seed", 0, app::kMaxSeed));
  request.centre = CentreArg(centreObject);
  request.size = SizeArg(size);
  request.variation = typical ? app::SynthVariation::typical : app::SynthVariation::drawn;
  if (!species.is_none()) {
    const std::string name = py::str(species);
    const std::optional<app::SynthSpecies> found = app::FindSynthSpecies(name);
    if (!found) ThrowValueError(app::Refusal("species '" + name + "'", app::SynthSpeciesRefusal()));
    if (request.kind != app::SynthKind::fake) ThrowValueError("species is for kind 'fake' only");
    request.species = *found;
  }
  const std::string refusal = app::SynthCentreRefusal(request.centre, request.size);
  if (!refusal.empty()) {
    ThrowValueError(app::Refusal("centre (" + std::to_string(request.centre.x) + ", " +
                                     std::to_string(request.centre.y) + ")",
                                 refusal));
  }
  app::SynthPair pair;
  {
    py::gil_scoped_release release;
    pair = app::SynthesizePair(request);
  }
  return py::make_tuple(FrameToArray(std::move(pair.reference)),
                        FrameToArray(std::move(pair.probe)));
}

// ---- batches -------------------------------------------------------------
// Items cross process boundaries as plain tuples: (index, reference, probe,
// label, species, input_error, subject, ((name, value), ...) attributes,
// ((code, text), ...) notes).

py::tuple PairsToPython(const std::vector<std::pair<std::string, std::string>>& pairs) {
  py::tuple tuple(pairs.size());
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    tuple[i] = py::make_tuple(pairs[i].first, pairs[i].second);
  }
  return tuple;
}

std::vector<std::pair<std::string, std::string>> PairsFromPython(py::handle object) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const py::handle pair : object) {
    const auto both = py::reinterpret_borrow<py::sequence>(pair);
    pairs.emplace_back(both[0].cast<std::string>(), both[1].cast<std::string>());
  }
  return pairs;
}

py::list ItemsToPython(const std::vector<app::BatchItem>& items) {
  py::list list;
  for (const app::BatchItem& item : items) {
    std::vector<std::pair<std::string, std::string>> notes;
    for (const app::Warning& note : item.notes) notes.emplace_back(note.code, note.text);
    list.append(py::make_tuple(item.index, item.reference, item.probe,
                               app::PairLabelName(item.label), item.species, item.inputError,
                               item.subject, PairsToPython(item.attributes), PairsToPython(notes)));
  }
  return list;
}

app::BatchItem ItemFromPython(py::handle object) {
  if (!py::isinstance<py::sequence>(object) || py::len(object) != 9) {
    ThrowValueError(
        "a batch item is (index, reference, probe, label, species, error, subject, "
        "attributes, notes)");
  }
  const auto tuple = py::reinterpret_borrow<py::sequence>(object);
  app::BatchItem item;
  item.index = tuple[0].cast<int>();
  item.reference = tuple[1].cast<std::string>();
  item.probe = tuple[2].cast<std::string>();
  const auto label = tuple[3].cast<std::string>();
  item.label = label == "live"   ? app::PairLabel::live
               : label == "fake" ? app::PairLabel::fake
                                 : app::PairLabel::none;
  item.species = tuple[4].cast<std::string>();
  item.inputError = tuple[5].cast<std::string>();
  item.subject = tuple[6].cast<std::string>();
  item.attributes = PairsFromPython(tuple[7]);
  for (const auto& [code, text] : PairsFromPython(tuple[8])) item.notes.push_back({code, text});
  return item;
}

// pair_by "REF,PROBE" and label "live", "fake" or "fake:SPECIES", as the
// program's --pair-by and --label.
app::BatchInputOptions InputOptionsArg(const py::object& pairBy, const py::object& label,
                                       const py::object& layout = py::none(),
                                       const py::object& columns = py::none()) {
  app::BatchInputOptions options;
  try {
    if (!layout.is_none()) {
      if (!py::isinstance<py::str>(layout)) ThrowTypeError("layout must be None or a str");
      options.layout = app::ParseFolderLayout("layout", layout.cast<std::string>());
    }
    if (!columns.is_none()) {
      if (!py::isinstance<py::str>(columns)) {
        ThrowTypeError("columns must be None or 'ROLE=COLUMN,...'");
      }
      options.columns = app::ParseColumnMapping("columns", columns.cast<std::string>());
    }
  } catch (const app::UsageError& error) {
    ThrowValueError(error.what());
  }
  if (!pairBy.is_none()) {
    if (!py::isinstance<py::str>(pairBy)) ThrowTypeError("pair_by must be None or 'REF,PROBE'");
    try {
      options.roles = app::ParseRoleTokens("pair_by", pairBy.cast<std::string>());
    } catch (const app::UsageError& error) {
      ThrowValueError(error.what());
    }
  }
  if (!label.is_none()) {
    if (!py::isinstance<py::str>(label)) ThrowTypeError("label must be None or a str");
    const auto text = label.cast<std::string>();
    if (!app::ParsePairLabel(text, options.label, options.species)) {
      ThrowValueError(app::Refusal("label '" + text + "'", app::PairLabelRefusal()));
    }
  }
  return options;
}

// Spellings merged into one species, each said once as a UserWarning.
void WarnOfMergedSpecies(const std::vector<app::BatchItem>& items) {
  for (const std::string& note : app::SpeciesNotes(items)) {
    if (PyErr_WarnEx(PyExc_UserWarning, note.c_str(), 1) != 0) throw py::error_already_set();
  }
}

py::list ReadPairsPy(const py::object& pathObject, const py::object& pairBy,
                     const py::object& label, const py::object& layout, const py::object& columns) {
  const std::string path = PathArg(pathObject, "pairs");
  const app::BatchInputOptions options = InputOptionsArg(pairBy, label, layout, columns);
  std::vector<app::BatchItem> items;
  try {
    py::gil_scoped_release release;
    std::error_code error;
    items = std::filesystem::is_directory(path, error) ? app::ReadFrameFolder(path, options)
                                                       : app::ReadManifestFile(path, options);
    app::MarkDuplicatePairs(items);
  } catch (const app::RunFailure& error) {
    ThrowInputError(error);
  }
  WarnOfMergedSpecies(items);
  return ItemsToPython(items);
}

// A list of (reference, probe) or (reference, probe, label) items, taken as
// data: the paths as they are, the label as a manifest's label column.
py::list PairsOfPy(const py::object& pairs, const py::object& label) {
  const app::BatchInputOptions options = InputOptionsArg(py::none(), label);
  std::vector<app::BatchItem> items;
  int number = 0;
  for (const py::handle pair : pairs) {
    ++number;
    const std::string where = "pairs item " + std::to_string(number);
    if (py::isinstance<py::str>(pair) || py::isinstance<py::bytes>(pair) ||
        !py::isinstance<py::sequence>(pair) || (py::len(pair) != 2 && py::len(pair) != 3)) {
      ThrowValueError(where + " must be (reference, probe) or (reference, probe, label), got " +
                      py::repr(pair).cast<std::string>());
    }
    const auto fields = py::reinterpret_borrow<py::sequence>(pair);
    for (std::size_t k = 0; k < 2; ++k) {
      if (!IsPath(fields[k])) {
        ThrowTypeError(where + ": a path must be a str or os.PathLike, got " +
                       py::repr(fields[k]).cast<std::string>());
      }
    }
    std::string labelText;
    if (fields.size() == 3 && !fields[2].is_none()) {
      if (!py::isinstance<py::str>(fields[2])) {
        ThrowTypeError(where + ": a label must be None or a str");
      }
      labelText = fields[2].cast<std::string>();
    }
    items.push_back(app::PairItem(number, PathArg(fields[0], where), PathArg(fields[1], where),
                                  labelText, options, where));
  }
  app::MarkDuplicatePairs(items);
  WarnOfMergedSpecies(items);
  return ItemsToPython(items);
}

app::BatchSettings BatchSettingsArg(const py::object& centreObject, const py::object& size,
                                    int32_t thresholdSet, const py::object& minFiq) {
  app::BatchSettings settings;
  settings.limits = WarningLimitsArg(minFiq);
  settings.centre = CentreArg(centreObject);
  settings.rawSize = SizeArg(size);
  settings.thresholdSet = ThresholdSetArg(thresholdSet);
  settings.jobs = 1;
  return settings;
}

std::vector<app::BatchItem> ItemsFromPython(const py::object& itemObjects) {
  std::vector<app::BatchItem> items;
  for (const py::handle object : itemObjects) items.push_back(ItemFromPython(object));
  return items;
}

}  // namespace

py::dict AppRecordToDict(const app::Record& record) { return RecordToDict(record); }
app::BatchSettings AppBatchSettings(const py::object& centre, const py::object& size,
                                    int32_t thresholdSet, const py::object& minFiq) {
  return BatchSettingsArg(centre, size, thresholdSet, minFiq);
}
app::BatchInputOptions AppInputOptions(const py::object& pairBy, const py::object& label) {
  return InputOptionsArg(pairBy, label);
}
std::string AppPath(py::handle object, const std::string& what) { return PathArg(object, what); }
void ThrowAppInputError(const std::exception& error) { ThrowInputError(error); }
std::vector<app::BatchItem> AppBatchItems(const py::object& items) {
  return ItemsFromPython(items);
}

void BindAppExports(py::module_& m) {
  using py::arg;
  const py::tuple defaultSize = py::make_tuple(TARNEL_FRAME_WIDTH, TARNEL_FRAME_HEIGHT);
  const py::tuple defaultCentre = py::make_tuple(TARNEL_DEFAULT_CENTRE_X, TARNEL_DEFAULT_CENTRE_Y);
  m.def("read_frame", &ReadFramePy, arg("path"), arg("size") = defaultSize,
        R"(Read a frame file as the tarnel program does.

The content decides the form: the PNG signature means an 8-bit greyscale PNG,
P5 a binary PGM with maximum 255, anything else a headerless raw frame of
exactly width x height bytes, size = (width, height).
Returns a (height, width) uint8 array.  Raises tarnel.InputError (an OSError
and a ValueError) with the program's message for a missing, unreadable,
truncated, oversized or damaged file.)");
  m.def("analyze", &AnalyzePy, arg("reference"), arg("probe"), arg("centre") = defaultCentre,
        arg("threshold_set") = 0, arg("size") = defaultSize, arg("min_fiq") = py::none(),
        R"(The anti-fake flow and the probe's quality scores of one pair, as `tarnel analyze`.

reference and probe are paths (read as read_frame reads them, size for raw
files) or (1200, 1600) uint8 arrays.  Returns an AnalyzeRecord with exactly the
fields and values of `tarnel analyze --format json` (reference and probe are
"" for arrays; a NaN or infinity, null in JSON, is a float here).  Raises
tarnel.InputError for a file that cannot be read or a frame the anti-fake pass
does not take, ValueError for a bad threshold set, centre, size or min_fiq;
warns when the library replaces the centre.  The record's warnings and
warnings_text say what makes the result doubtful (a blank or saturated frame
or region, a ratio that is not finite, a region or scan line outside the
frame, a main FIQ below min_fiq when given).)");
  m.def("synth_pair", &SynthPairPy, arg("kind") = "live", arg("seed") = 1,
        arg("centre") = defaultCentre, arg("size") = defaultSize, arg("species") = py::none(),
        arg("typical") = false,
        R"(A synthetic reference and probe pair, as `tarnel synth` writes it.

Not sensor captures: a finger-shaped ridge pattern in the sensor mosaic,
deterministic from the seed, which also draws the pair's natural variation
(perfusion, placement, pressure, exposure, noise) unless typical is true.
kind "live" or "fake"; species (fakes only) gelatin, silicone (the default),
latex or print.  Most live pairs are accepted by the verdict and most fakes
rejected, a few of each not.  Returns (reference, probe), two (height, width)
uint8 arrays.)");
  m.def("_pair_picture", &PairPicturePy, arg("reference"), arg("probe"), arg("centre"),
        arg("threshold_set"), arg("size"));
  m.def("_write_files", &WriteFilesPy, arg("files"));
  m.def(
      "_check_jobs",
      [](const py::object& jobs) { WholeNumberArg(jobs, "jobs", 0, app::kMaxJobs); },
      arg("jobs"));
  m.def("_read_pairs", &ReadPairsPy, arg("path"), arg("pair_by"), arg("label"),
        arg("layout") = py::none(), arg("columns") = py::none());
  m.def("_pairs_of", &PairsOfPy, arg("pairs"), arg("label"));
  m.def(
      "_check_settings",
      [](const py::object& centre, const py::object& size, int32_t thresholdSet,
         const py::object& minFiq) { BatchSettingsArg(centre, size, thresholdSet, minFiq); },
      arg("centre"), arg("size"), arg("threshold_set"), arg("min_fiq"));
}

}  // namespace tarnel_python
