#include "SkinChangeObserver.h"

SkinChangedObserver& GetSkinChangedObserver() {
  static auto* observer = new SkinChangedObserver;
  return *observer;
}
