function suite_sparse_file(file, n, ir, jc)
%SUITE_SPARSE_FILE  Write a level-5 MAT-file holding sA, an n-by-n sparse
%   double matrix of ones with the given 0-based row indices and column
%   starts, byte by byte: the host's loader takes them as they are, damaged
%   ones too.
element = @(type, bytes) [typecast(uint32([type numel(bytes)]), 'uint8'), bytes, ...
                          zeros(1, mod(-numel(bytes), 8), 'uint8')];
body = [element(6, typecast(uint32([5 numel(ir)]), 'uint8')), ...   % sparse, nzmax
        element(5, typecast(int32([n n]), 'uint8')), ...
        element(1, uint8('sA')), ...
        element(5, typecast(int32(ir), 'uint8')), ...
        element(5, typecast(int32(jc), 'uint8')), ...
        element(9, typecast(ones(1, numel(ir)), 'uint8'))];
f = fopen(file, 'w', 'ieee-le');
suite_assert(f >= 0, 'cannot write %s', file);
fwrite(f, sprintf('%-116s', 'MATLAB 5.0 MAT-file'), 'char');
fwrite(f, zeros(1, 8), 'uint8');
fwrite(f, 256, 'uint16');
fwrite(f, 'IM', 'char');
fwrite(f, [typecast(uint32([14 numel(body)]), 'uint8'), body], 'uint8');
fclose(f);
end
