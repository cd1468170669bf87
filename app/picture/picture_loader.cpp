// SPDX-License-Identifier: MIT
// The program's side of the pictures: it loads the drawing module the first
// time a picture is asked for, so that the commands without pictures never
// load the drawing and font libraries.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

#include "common/errors.h"
#include "io/atomic_file.h"
#include "picture/drawing.h"
#include "picture/render.h"

namespace tarnel_app {
namespace {

// The folder of the program's own file (links resolved), from the kernel:
// never the current folder or the environment.
std::string ProgramFolder() {
  std::vector<char> path(4096);
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0) {
      throw PictureError("cannot find the program's own file to load the drawing module: " +
                       SystemErrorText(errno));
    }
    // readlink neither ends the text with a null nor reports a cut, so a completely filled buffer
    // may hold only part of the path. A result of 4096 bytes is therefore read again with 8192.
    if (static_cast<std::size_t>(length) < path.size()) {
      const std::string program(path.data(), static_cast<std::size_t>(length));
      // The folder comes without its final slash, which Load adds back; a program directly in the
      // root gives "".
      return program.substr(0, program.rfind('/'));
    }
    path.resize(path.size() * 2);
  }
}

// Load runs under this flag and is the only writer of loadedModule and loadError; chosenPath has
// its own mutex because UseDrawingModule can write it at other times.
std::once_flag loadOnce;
std::mutex chosenPathMutex;
std::string chosenPath;  // "" for the program's own
const DrawingModule* loadedModule = nullptr;
std::string loadError;

void Load() {
  std::string path;
  {
    const std::lock_guard<std::mutex> lock(chosenPathMutex);
    path = chosenPath;
  }
  try {
    if (path.empty()) path = ProgramFolder() + "/" + TARNEL_DRAWING_MODULE;
  } catch (const PictureError& error) {
    // The failure is recorded instead of thrown: an exception leaving call_once would not count as
    // done, and the next picture would run Load again.
    loadError = error.what();
    return;
  }
  // Kept loaded until the program ends.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    loadError = "cannot load the drawing module: " + std::string(why != nullptr ? why : path);
    return;
  }
  using Entry = const DrawingModule* (*)();
  const auto entry = reinterpret_cast<Entry>(dlsym(handle, kDrawingModuleEntry));
  const DrawingModule* module = entry != nullptr ? entry() : nullptr;
  // The null test must come first, as the others read through the pointer. A differing version or
  // object size means Frame or PictureContent cannot be passed across.
  if (module == nullptr || std::string(module->version) != TARNEL_TOOL_VERSION ||
      module->frameSize != sizeof(Frame) || module->contentSize != sizeof(PictureContent)) {
    loadError = FileMessage(path, "not the drawing module of this program's build");
    return;
  }
  // Set only after every check, so a non-null pointer means a usable module.
  loadedModule = module;
}

const DrawingModule& Module() {
  // Concurrent first callers wait here until Load ends. A recorded failure is final: later calls
  // throw the same message.
  std::call_once(loadOnce, Load);
  if (loadedModule == nullptr) throw PictureError(loadError);
  return *loadedModule;
}

}  // namespace

// Takes effect only before the first picture, since Load reads the path once.
void UseDrawingModule(const std::string& path) {
  const std::lock_guard<std::mutex> lock(chosenPathMutex);
  chosenPath = path;
}

std::string PictureSizeProblem(int32_t width, int32_t height) {
  if (width <= kMaxPictureSide && height <= kMaxPictureSide) return "";
  return "cannot draw a picture of " + std::to_string(width) + "x" + std::to_string(height) +
         " pixels: the drawing library's limit is " + std::to_string(kMaxPictureSide) +
         " pixels a side";
}

void ReleaseDrawingCaches() {
  // Does nothing when no module was loaded, rather than loading one just to empty its caches.
  if (loadedModule != nullptr) loadedModule->release();
}

std::string EncodePicture(const Frame& frame, const PictureContent& content) {
  // Checked before Module(), so an oversized frame fails without loading the drawing libraries.
  const std::string sizeProblem = PictureSizeProblem(frame.width, frame.height);
  if (!sizeProblem.empty()) throw PictureError(sizeProblem);
  const DrawingModule& module = Module();
  std::string png;
  std::string error;
  if (!module.drawPng(frame, content, png, error)) {
    // The module leaves the error empty when it had no memory even for a message.
    throw PictureError(error.empty() ? "out of memory drawing the picture" : error);
  }
  return png;
}

void SavePicture(const std::string& path, const Frame& frame, const PictureContent& content) {
  // The picture is encoded in full before the write begins, so a drawing failure leaves the file
  // at path untouched.
  WriteFileAtomically(path, EncodePicture(frame, content));
}

}  // namespace tarnel_app
