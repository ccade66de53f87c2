// The open handles of a port whose handles are its own numbers (hidraw descriptors behind a
// table, the simulation): each number stands for a shared record, so a reader thread still
// using a record keeps it alive after the handle was closed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "hid/HidTypes.h"

namespace zrflash::hid {

template <class Record>
class HidHandleTable {
public:
    HidHandle Add(std::shared_ptr<Record> record) {
        std::lock_guard lock(mutex_);
        const std::intptr_t value = next_++;
        records_[value] = std::move(record);
        return static_cast<HidHandle>(value);
    }
    // nullptr for a handle that is not open.
    std::shared_ptr<Record> Find(HidHandle handle) const {
        std::lock_guard lock(mutex_);
        auto found = records_.find(static_cast<std::intptr_t>(handle));
        return found == records_.end() ? nullptr : found->second;
    }
    // Takes the handle out of the table; its record, nullptr when it was not open.
    std::shared_ptr<Record> Remove(HidHandle handle) {
        std::lock_guard lock(mutex_);
        auto found = records_.find(static_cast<std::intptr_t>(handle));
        if (found == records_.end()) return nullptr;
        std::shared_ptr<Record> record = std::move(found->second);
        records_.erase(found);
        return record;
    }
    int Count() const {
        std::lock_guard lock(mutex_);
        return static_cast<int>(records_.size());
    }

private:
    mutable std::mutex mutex_;
    std::map<std::intptr_t, std::shared_ptr<Record>> records_;
    // Far from 0 and -1, so a stray small number or "no handle" is never taken for an open one.
    std::intptr_t next_ = 0x100;
};

}  // namespace zrflash::hid
