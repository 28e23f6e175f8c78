#version 460
// "zra1xc ps": writes the dot value its vertex shader gave, and 0 (the dot's own colour) into
// the colour layer.
layout(location = 0) flat in uint WORD;
layout(location = 0) out uint outWord;
layout(location = 1) out uint outColour;
void main() {
    outWord = WORD;
    outColour = 0u;
}
