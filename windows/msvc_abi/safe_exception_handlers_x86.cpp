// The image's load configuration on 32-bit x86, which points Windows at
// the table of the image's exception handlers that the linker builds
// (/safeseh). Without one the linker marks the image as having no handlers
// at all, and Windows would then refuse to run any of them: every C++
// exception passing through a frame of the image would end the process.
//
// Laid out as IMAGE_LOAD_CONFIG_DIRECTORY32 up to its handler table, the
// last field this needs; the table's two fields hold addresses, written
// here as pointers so that they are constants the linker fills in.

#include <cstdint>

extern "C" {

// Defined by the linker: the sorted handler addresses and their number.
extern const void* const __safe_se_handler_table[];
extern const char __safe_se_handler_count;

struct LoadConfiguration32 {
  uint32_t size;
  uint32_t time_date_stamp;
  uint16_t major_version;
  uint16_t minor_version;
  uint32_t global_flags_clear;
  uint32_t global_flags_set;
  uint32_t critical_section_default_timeout;
  uint32_t decommit_free_block_threshold;
  uint32_t decommit_total_free_threshold;
  uint32_t lock_prefix_table;
  uint32_t maximum_allocation_size;
  uint32_t virtual_memory_threshold;
  uint32_t process_heap_flags;
  uint32_t process_affinity_mask;
  uint16_t csd_version;
  uint16_t reserved;
  uint32_t edit_list;
  uint32_t security_cookie;
  const void* const* handler_table;
  const char* handler_count;
};
static_assert(sizeof(LoadConfiguration32) == 72, "IMAGE_LOAD_CONFIG_DIRECTORY32 up to SEHandlerCount");

// The linker looks the configuration up by this name.
extern const LoadConfiguration32 _load_config_used;
const LoadConfiguration32 _load_config_used = {
    sizeof(LoadConfiguration32), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    __safe_se_handler_table, &__safe_se_handler_count};

}  // extern "C"
