// A tiny module for the LoadLibrary test.
extern "C" __attribute__((visibility("default"))) int SampleAdd(int a, int b) { return a + b + 1000; }
