#version 460
// "zra1x ps": writes the dot value its vertex shader gave.
layout(location = 0) flat in uint WORD;
layout(location = 0) out uint outWord;
void main() { outWord = WORD; }
