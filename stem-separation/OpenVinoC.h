/*
 * Gives the types needed to call the runtime through pointers looked up by name. The engine keeps
 * one pointer per function type, and objects pass between calls as opaque handles. Neither
 * compiler nor loader compares these signatures with the library, so a wrong parameter here would
 * only show when the call is made.
 */
#pragma once

// The part of the inference runtime's C interface that the stem program uses, declared as the
// runtime exports it, so the runtime's own library can be loaded in place of ours.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int ov_status_e;   // 0 is success

// The values cross the library boundary as numbers, so the order matters: counting from 0, F32 is
// 5. The engine compares port types with it and creates its tensors with it.
typedef enum
{
    UNDEFINED = 0U,
    DYNAMIC,
    BOOLEAN,
    BF16,
    F16,
    F32,
    F64
} ov_element_type_e;

// The strings belong to the runtime and go with ov_version_free, so they must be copied before
// that.
typedef struct
{
    const char* buildNumber;
    const char* description;
} ov_version_t;

// dims points to rank values; a waveform input has rank 3. The runtime allocates the array and
// ov_shape_free releases it.
typedef struct
{
    int64_t rank;
    int64_t* dims;
} ov_shape_t;

// Incomplete types: they can only be handled through pointers, and each has its own free function
// except the ones passed in as const.
typedef struct ov_core ov_core_t;
typedef struct ov_model ov_model_t;
typedef struct ov_output_const_port ov_output_const_port_t;
typedef struct ov_compiled_model ov_compiled_model_t;
typedef struct ov_infer_request ov_infer_request_t;
typedef struct ov_tensor ov_tensor_t;

typedef ov_status_e (*ov_get_openvino_version_fn) (ov_version_t*);
typedef void (*ov_version_free_fn) (ov_version_t*);
typedef ov_status_e (*ov_core_create_fn) (ov_core_t**);
typedef void (*ov_core_free_fn) (ov_core_t*);
// Takes the model's path and then the path of its weights.
typedef ov_status_e (*ov_core_read_model_fn) (const ov_core_t*, const char*, const char*, ov_model_t**);
typedef void (*ov_model_free_fn) (ov_model_t*);
typedef ov_status_e (*ov_model_inputs_size_fn) (const ov_model_t*, size_t*);
typedef ov_status_e (*ov_model_outputs_size_fn) (const ov_model_t*, size_t*);
typedef ov_status_e (*ov_model_const_input_by_index_fn) (const ov_model_t*, size_t, ov_output_const_port_t**);
typedef ov_status_e (*ov_model_const_output_by_index_fn) (const ov_model_t*, size_t, ov_output_const_port_t**);
typedef ov_status_e (*ov_port_get_any_name_fn) (const ov_output_const_port_t*, char**);
typedef void (*ov_output_const_port_free_fn) (ov_output_const_port_t*);
typedef ov_status_e (*ov_const_port_get_shape_fn) (const ov_output_const_port_t*, ov_shape_t*);
typedef ov_status_e (*ov_port_get_element_type_fn) (const ov_output_const_port_t*, ov_element_type_e*);
typedef ov_status_e (*ov_shape_create_fn) (int64_t, const int64_t*, ov_shape_t*);
typedef ov_status_e (*ov_shape_free_fn) (ov_shape_t*);
// The count is the number of variadic arguments: two per key and value pair.
typedef ov_status_e (*ov_core_compile_model_fn) (const ov_core_t*, const ov_model_t*, const char*, size_t,
                                                 ov_compiled_model_t**, ...);
typedef ov_status_e (*ov_compiled_model_get_property_fn) (const ov_compiled_model_t*, const char*, char**);
typedef void (*ov_compiled_model_free_fn) (ov_compiled_model_t*);
typedef ov_status_e (*ov_compiled_model_create_infer_request_fn) (const ov_compiled_model_t*, ov_infer_request_t**);
typedef void (*ov_infer_request_free_fn) (ov_infer_request_t*);
// The tensor uses the given memory without copying it, so that memory must stay in place for as
// long as the tensor lives.
typedef ov_status_e (*ov_tensor_create_from_host_ptr_fn) (ov_element_type_e, ov_shape_t, void*, ov_tensor_t**);
typedef void (*ov_tensor_free_fn) (ov_tensor_t*);
typedef ov_status_e (*ov_tensor_data_fn) (const ov_tensor_t*, void**);
typedef ov_status_e (*ov_infer_request_set_input_tensor_by_index_fn) (ov_infer_request_t*, size_t, const ov_tensor_t*);
typedef ov_status_e (*ov_infer_request_get_output_tensor_by_index_fn) (const ov_infer_request_t*, size_t, ov_tensor_t**);
typedef ov_status_e (*ov_infer_request_infer_fn) (ov_infer_request_t*);
// The caller owns the returned text and gives it back through ov_free.
typedef char* (*ov_get_last_err_msg_fn) (void);
typedef void (*ov_free_fn) (const char*);

#ifdef __cplusplus
}
#endif
