// SPDX-License-Identifier: MIT
// Drives the anti-fake context in fuzzed orders: creation at any centre,
// reference and comparison passes, refused passes, verdicts under any set,
// the quality scores over the context's lines and handles, release and
// re-creation, and edits of exactly the record fields that tarnel.h lets a
// caller write, to any value (a null handle or plane slot, a foreign signature
// included).  Every refused call must leave the record as it was, and the
// quality exports never write it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "fuzz_input.h"
#include "tarnel.h"

using tarnel::fuzz::Buffer;

namespace {

constexpr int32_t kW = 1600, kH = 1200;
constexpr size_t kFrameBytes = static_cast<size_t>(kW) * kH;

class Record {
 public:
  explicit Record(const AntiFakeContext* context) { std::memcpy(&copy_, context, sizeof copy_); }
  bool Same(const AntiFakeContext* context) const {
    return std::memcmp(&copy_, context, sizeof copy_) == 0;
  }

 private:
  AntiFakeContext copy_;
};

// The frame, or a frame of another size cut from the same bytes, or null.
struct Image {
  Buffer<uint8_t> cut{0};
  const uint8_t* pixels = nullptr;
  int32_t width = kW, height = kH;
};

Image ChooseImage(tarnel::fuzz::Input& in, const Buffer<uint8_t>& frame) {
  Image image;
  switch (in.Take<uint8_t>() % 4) {
    case 0:
    case 1:
      image.pixels = frame.data();
      break;
    case 2: {
      in.TakeFrameSize(kW, &image.width, &image.height);
      const size_t n = tarnel::fuzz::FrameBytes(image.width, image.height);
      if (n > kFrameBytes) {
        image.width = kW, image.height = kH;
        image.pixels = frame.data();
        break;
      }
      image.cut = Buffer<uint8_t>(n);
      std::memcpy(image.cut.data(), frame.data(), n);
      image.pixels = image.cut.data();
      break;
    }
    default:
      image.pixels = nullptr;
      break;
  }
  return image;
}

class Session {
 public:
  Session(tarnel::fuzz::Input& in, AntiFakeContext* context)
      : in_(in),
        context_(context),
        frame_(in.Pixels(kFrameBytes)),
        other_(in.Pixels(kFrameBytes)) {}
  ~Session() { AntiFake_Free(context_); }

  // False when a new context could not be made.
  bool Step() {
    switch (in_.Take<uint8_t>() % 13) {
      case 0:
        TARNEL_FUZZ_CHECK(AntiFake_SetImage(context_, frame_.data(), kW, kH, 1) == 1);
        break;
      case 1:
        TARNEL_FUZZ_CHECK(AntiFake_SetImage(context_, frame_.data(), kW, kH, in_.TakeUsually(0)) ==
                          1);
        break;
      case 2:
        RefusedPass();
        break;
      case 3:
        Verdict();
        break;
      case 4:
        MainLines();
        break;
      case 5:
        CentreLines();
        break;
      case 6:
        Windows();
        break;
      case 7:
        Brightness();
        break;
      case 8: {
        // A changed frame for the next pass.
        const size_t first = in_.Take<uint16_t>(), stride = 997u + in_.Take<uint8_t>();
        for (size_t i = first; i < kFrameBytes; i += stride) frame_[i] ^= 0x5A;
        break;
      }
      case 9:
        EditRecord();
        break;
      case 10:
        WithoutSignature();
        break;
      case 12:
        WithoutHandleOrPlane();
        break;
      default: {
        AntiFake_Free(context_);
        const int32_t x = in_.TakeWide(295, 1205), y = in_.TakeWide(295, 1205);
        context_ = AntiFake_Init(x, y);
        return context_ != nullptr;
      }
    }
    return true;
  }

 private:
  void RefusedPass() {
    const Record before(context_);
    if (in_.TakeBool()) {
      TARNEL_FUZZ_CHECK(AntiFake_SetImage(context_, nullptr, kW, kH, in_.Take<int32_t>()) == 0);
    } else {
      // Any size but the sensor's, with a frame of exactly that size.
      int32_t w = in_.TakeWide(kW - 10, kW + 10), h = in_.TakeWide(kH - 10, kH + 10);
      if (static_cast<int64_t>(w) * h > (kW + 10) * (kH + 10)) w = -w;
      if (w == kW && h == kH) h = kH + 1;
      const Buffer<uint8_t> image = in_.Pixels(tarnel::fuzz::FrameBytes(w, h));
      TARNEL_FUZZ_CHECK(AntiFake_SetImage(context_, image.data(), w, h, in_.Take<int32_t>()) == 0);
    }
    TARNEL_FUZZ_CHECK(before.Same(context_));
  }

  void Verdict() {
    const int32_t set = in_.TakeWide(-1, 3);
    int32_t status = 12345;
    int32_t* statusArg = in_.MaybeNull(&status);
    const int32_t result = AntiFake_GetStatus(context_, statusArg, set);
    const bool validSet = set >= 0 && set <= 2;
    TARNEL_FUZZ_CHECK(result == (validSet && statusArg != nullptr ? 1 : 0));
    if (statusArg == nullptr) return;
    if (validSet) {
      // Bits 0-2 and 5-31 always set; bits 3 and 4 the two tests.
      TARNEL_FUZZ_CHECK((static_cast<uint32_t>(status) | 0x18u) == 0xFFFFFFFFu);
      TARNEL_FUZZ_CHECK(context_->thresholds.setIndex == set);
    } else {
      TARNEL_FUZZ_CHECK(status == 0);
    }
  }

  void MainLines() {
    const Image image = ChooseImage(in_, frame_);
    const Record before(context_);
    const int32_t score = ComputeMainFIQ(context_, image.pixels, image.width, image.height);
    TARNEL_FUZZ_CHECK(score >= 0 && score <= 400);
    if (image.pixels == nullptr) TARNEL_FUZZ_CHECK(score == 0);
    TARNEL_FUZZ_CHECK(before.Same(context_));
  }

  void CentreLines() {
    const Image image = ChooseImage(in_, frame_);
    int32_t upper = -7, middle = -7, lower = -7;
    int32_t* upperArg = in_.MaybeNull(&upper);
    int32_t* middleArg = in_.MaybeNull(&middle);
    int32_t* lowerArg = in_.MaybeNull(&lower);
    const Record before(context_);
    const int32_t result = ComputeFingerCenterFIQ(context_, image.pixels, image.width, image.height,
                                                  upperArg, middleArg, lowerArg);
    TARNEL_FUZZ_CHECK(before.Same(context_));
    if (image.pixels == nullptr || upperArg == nullptr || middleArg == nullptr ||
        lowerArg == nullptr) {
      TARNEL_FUZZ_CHECK(result == 0 && upper == -7 && middle == -7 && lower == -7);
      return;
    }
    TARNEL_FUZZ_CHECK(result == 1 && middle == 0);
    TARNEL_FUZZ_CHECK(upper >= 0 && upper <= 100 && lower >= 0 && lower <= 100);
  }

  // The window scores through one of the context's own handles, for the
  // region's target size or any other.
  void Windows() {
    const Image image = ChooseImage(in_, frame_);
    const size_t k = in_.Take<uint8_t>() % 3;
    const int32_t targetW = in_.TakeUsually(context_->regionRect[k].width);
    const int32_t targetH = in_.TakeUsually(context_->regionRect[k].height);
    int32_t scores[4] = {-7, -7, -7, -7};
    int32_t* scoresArg = in_.MaybeNull(scores);
    const Record before(context_);
    const int32_t total = ComputeMainFIQEx(context_->rectifiers[k], image.pixels, image.width,
                                           image.height, targetW, targetH, scoresArg);
    TARNEL_FUZZ_CHECK(before.Same(context_));
    if (image.pixels == nullptr || image.width <= 0 || image.height <= 0 || scoresArg == nullptr) {
      TARNEL_FUZZ_CHECK(total == 0 && scores[0] == -7 && scores[3] == -7);
      return;
    }
    TARNEL_FUZZ_CHECK(total >= 0 && total <= 4 * 127);
  }

  // The bright score of a region near one of the context's, with the other
  // frame as ratio image.
  void Brightness() {
    const TarnelRegionRect& r = context_->regionRect[in_.Take<uint8_t>() % 3];
    // A wide draw can take any int32, so the sum saturates.
    const auto near = [&](int32_t base) {
      const int64_t v = int64_t{base} + in_.TakeWide(-20, 20);
      return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    const int32_t x = near(r.x), y = near(r.y);
    const int32_t w = near(r.width), h = near(r.height);
    const float score = ComputeFingerBrightScore(frame_.data(), other_.data(), kW, kH, x, y, w, h,
                                                 in_.TakeWide(-10, 110));
    TARNEL_FUZZ_CHECK(std::isnan(score) || (score >= 0.0f && score <= 255.0f));
  }

  // Any float, the non-finite ones often.
  float HostileFloat() {
    switch (in_.Take<uint8_t>() % 4) {
      case 0:
        return std::numeric_limits<float>::quiet_NaN();
      case 1:
        return std::numeric_limits<float>::infinity();
      case 2:
        return -std::numeric_limits<float>::infinity();
      default:
        return in_.Take<float>();
    }
  }

  TarnelPoint AnyPoint() { return {in_.TakeWide(-10, kW + 10), in_.TakeWide(-10, kH + 10)}; }

  // The fields tarnel.h documents as used or ignored, to any value; every
  // pass must still succeed and stay inside the planes.
  void EditRecord() {
    const uint8_t field = in_.Take<uint8_t>() % 12;
    if (field == 0) {
      context_->peakStartLevel = in_.TakeWide(-2, 256);
      return;
    }
    if (field == 1) {
      context_->scanLineStart[in_.Take<uint8_t>() % 8] = AnyPoint();
      return;
    }
    const size_t k = in_.Take<uint8_t>() % 3;
    switch (field) {
      case 2:
        context_->centreLineStart[k % 2] = AnyPoint();
        break;
      case 3:
        context_->regionRect[k] = {in_.TakeWide(-10, kW + 10), in_.TakeWide(-10, kH + 10),
                                   in_.TakeWide(-10, 600), in_.TakeWide(-10, 600)};
        break;
      case 4:
        context_->regionLayout[k] = {in_.TakeWide(-10, 600), in_.TakeWide(-10, 600),
                                     in_.TakeWide(-400, 400), in_.TakeWide(-400, 400)};
        break;
      case 5:
        context_->rotationAngle = HostileFloat();
        break;
      case 6:
        context_->redSubtractDivisor = HostileFloat();
        break;
      case 7:
        context_->refRedMean[k] = HostileFloat();
        context_->refBlueMean[k] = HostileFloat();
        break;
      case 8:
        context_->blueContrast[k] = HostileFloat();
        break;
      case 9: {
        ThresholdSet& t = context_->thresholds;
        t = {HostileFloat(), HostileFloat(), HostileFloat(), HostileFloat(),
             HostileFloat(), HostileFloat(), in_.Take<int32_t>()};
        break;
      }
      case 10:
        context_->refBluePeak[k] = in_.Take<int32_t>();
        context_->redDropRatio[k] = HostileFloat();
        context_->blueMeanRatio[k] = HostileFloat();
        context_->refBlueHighLevel = in_.Take<int32_t>();
        context_->refRedHighLevel = in_.Take<int32_t>();
        context_->redHighLevel = in_.Take<int32_t>();
        break;
      default: {
        // A run of bytes of one of the six planes.
        uint8_t* plane = in_.TakeBool() ? context_->refBluePlanes[k] : context_->workPlanes[k];
        const size_t first = in_.Take<uint16_t>() * 3u % TARNEL_PLANE_BYTES;
        const size_t count = std::min<size_t>(in_.Take<uint16_t>(), TARNEL_PLANE_BYTES - first);
        std::memset(plane + first, in_.Take<uint8_t>(), count);
        break;
      }
    }
  }

  // A null handle or plane slot refuses the pass and changes nothing; the
  // verdict does not use the slots.  The slot is put back afterwards.
  void WithoutHandleOrPlane() {
    AntiFakeContext own;
    std::memcpy(&own, context_, sizeof own);
    const size_t k = in_.Take<uint8_t>() % 3;
    switch (in_.Take<uint8_t>() % 3) {
      case 0:
        context_->rectifiers[k] = nullptr;
        break;
      case 1:
        context_->refBluePlanes[k] = nullptr;
        break;
      default:
        context_->workPlanes[k] = nullptr;
        break;
    }
    const Record before(context_);
    TARNEL_FUZZ_CHECK(AntiFake_SetImage(context_, frame_.data(), kW, kH, in_.Take<int32_t>()) == 0);
    TARNEL_FUZZ_CHECK(before.Same(context_));
    int32_t status = 0;
    TARNEL_FUZZ_CHECK(AntiFake_GetStatus(context_, &status, in_.Take<uint8_t>() % 3) == 1);
    std::memcpy(context_->rectifiers, own.rectifiers, sizeof own.rectifiers);
    std::memcpy(context_->refBluePlanes, own.refBluePlanes, sizeof own.refBluePlanes);
    std::memcpy(context_->workPlanes, own.workPlanes, sizeof own.workPlanes);
  }

  // A record without the signature is refused by every export that takes a
  // context, release included; null likewise.
  void WithoutSignature() {
    AntiFake_Free(nullptr);
    TARNEL_FUZZ_CHECK(AntiFake_SetImage(nullptr, frame_.data(), kW, kH, 1) == 0);
    const int32_t signature = context_->signature;
    context_->signature = in_.TakeUsually(0);
    if (context_->signature == TARNEL_CONTEXT_SIGNATURE) context_->signature = 0;
    const Record before(context_);
    TARNEL_FUZZ_CHECK(AntiFake_SetImage(context_, frame_.data(), kW, kH, in_.Take<int32_t>()) == 0);
    int32_t status = 12345;
    TARNEL_FUZZ_CHECK(AntiFake_GetStatus(context_, &status, in_.TakeWide(-1, 3)) == 0);
    TARNEL_FUZZ_CHECK(status == 12345);
    TARNEL_FUZZ_CHECK(ComputeMainFIQ(context_, frame_.data(), kW, kH) == 0);
    int32_t u = -7, m = -7, l = -7;
    TARNEL_FUZZ_CHECK(ComputeFingerCenterFIQ(context_, frame_.data(), kW, kH, &u, &m, &l) == 0);
    TARNEL_FUZZ_CHECK(u == -7 && m == -7 && l == -7);
    AntiFake_Free(context_);
    TARNEL_FUZZ_CHECK(before.Same(context_));
    context_->signature = signature;
  }

  tarnel::fuzz::Input& in_;
  AntiFakeContext* context_;
  Buffer<uint8_t> frame_;
  Buffer<uint8_t> other_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tarnel::fuzz::Input in(data, size);
  const int32_t x = in.TakeWide(295, 1205), y = in.TakeWide(295, 1205);
  AntiFakeContext* context = AntiFake_Init(x, y);
  if (context == nullptr) return 0;
  Session session(in, context);
  for (int step = 0; step < 24 && in.HasParameters(); ++step) {
    if (!session.Step()) break;
  }
  return 0;
}
