// AVSValue: a script value as hosts of the 2.5 interface lay it out.
//
// A 16-bit type tag, a 16-bit signed array size, then a pointer-sized union.
// Tags: 'v' void (an omitted argument), 'c' clip, 'b' bool, 'i' int,
// 'f' float, 's' string, 'a' array. Holding a clip counts a reference.
#pragma once

#include "clip.h"

class AVSValue {
 public:
  AVSValue() = default;
  AVSValue(IClip* c) : type_('c') { clip_ = c; AddRef(); }  // NOLINT: implicit as in hosts
  AVSValue(const PClip& c) : AVSValue(c.get()) {}          // NOLINT
  AVSValue(bool b) : type_('b') { boolean_ = b; }          // NOLINT
  AVSValue(int i) : type_('i') { integer_ = i; }           // NOLINT
  AVSValue(float f) : type_('f') { floating_pt_ = f; }     // NOLINT
  AVSValue(double f) : AVSValue(static_cast<float>(f)) {}  // NOLINT
  AVSValue(const char* s) : type_('s') { string_ = s; }    // NOLINT
  // Borrowed: the elements must outlive the value.
  AVSValue(const AVSValue* elements, int size)
      : type_('a'), array_size_(static_cast<short>(size)) {
    array_ = elements;
  }

  AVSValue(const AVSValue& other) { Assign(other); }
  AVSValue& operator=(const AVSValue& other) {
    if (this != &other) {
      Release();
      Assign(other);
    }
    return *this;
  }
  ~AVSValue() { Release(); }

  bool Defined() const { return type_ != 'v'; }
  bool IsClip() const { return type_ == 'c'; }
  bool IsBool() const { return type_ == 'b'; }
  bool IsInt() const { return type_ == 'i'; }
  // An int stands for a float wherever a float is asked for.
  bool IsFloat() const { return type_ == 'f' || type_ == 'i'; }
  bool IsString() const { return type_ == 's'; }
  bool IsArray() const { return type_ == 'a'; }
  char Type() const { return static_cast<char>(type_); }

  PClip AsClip() const { return IsClip() ? PClip(clip_) : PClip(); }
  bool AsBool(bool def) const { return IsBool() ? boolean_ : def; }
  int AsInt(int def) const { return IsInt() ? integer_ : def; }
  double AsFloat(double def) const {
    if (type_ == 'i') return integer_;
    if (type_ == 'f') return floating_pt_;
    return def;
  }
  const char* AsString(const char* def) const { return IsString() ? string_ : def; }

  int ArraySize() const { return IsArray() ? array_size_ : 1; }
  // Element i of an array; anything else, or an index out of range, is the value itself.
  const AVSValue& operator[](int i) const {
    return (IsArray() && i >= 0 && i < array_size_) ? array_[i] : *this;
  }

 private:
  void AddRef() {
    if (type_ == 'c' && clip_) clip_->AddRef();
  }
  void Release() {
    if (type_ == 'c' && clip_) clip_->Release();
  }
  void Assign(const AVSValue& other) {
    type_ = other.type_;
    array_size_ = other.array_size_;
    raw_ = other.raw_;
    AddRef();
  }

  short type_ = 'v';
  short array_size_ = 0;
  // Every constructor starts from raw_ = nullptr, so copying raw_ copies
  // whichever member is set, with no stray bytes.
  union {
    IClip* clip_;
    bool boolean_;
    int integer_;
    float floating_pt_;
    const char* string_;
    const AVSValue* array_;
    void* raw_ = nullptr;
  };
};
