// The component's value types are generated headers for now; a library
// needs one unit of its own.
namespace velunor::features {}
